#include "ui/app_icon.h"

#include "platform/window/icon.h"
#include "ui/resource.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kWindowSizes[] = {16, 32, 48};

struct Colour {
    double r, g, b;
};
constexpr Colour kPanelTop {0.10, 0.20, 0.32};
constexpr Colour kPanelBottom {0.04, 0.09, 0.16};
constexpr Colour kBeam {1.00, 0.20, 0.16};
constexpr Colour kDiode {0.78, 0.82, 0.86};
constexpr Colour kBeamCore {1.00, 0.85, 0.80};

// The design in unit coordinates: (0, 0) is the top left corner, (1, 1) the bottom right.
constexpr double kCornerRadius = 0.18;
constexpr double kDiodeLeft = 0.14, kDiodeRight = 0.34, kDiodeTop = 0.36, kDiodeBottom = 0.64;
constexpr double kBeamStart = 0.32;
constexpr double kBeamCentre = 0.5;
// The glow across the beam is a Gaussian of this spread, dimmed along the beam.
constexpr double kGlowSpread = 0.035;
constexpr double kCoreHalfWidth = 0.02;
constexpr double kCoreStrength = 0.7;

Colour Mix(Colour a, Colour b, double t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Colour PanelAt(double y)
{
    return Mix(kPanelTop, kPanelBottom, y);
}

// How much of the beam's colour the glow lays on at distance from the beam's centre.
double GlowAcross(double distance)
{
    return std::exp(-distance * distance / (2.0 * kGlowSpread * kGlowSpread));
}

double GlowAlong(double x)
{
    return 1.1 - 0.4 * x;
}

std::uint32_t Pack(Colour c, double alpha)
{
    const auto channel = [](double v) { return static_cast<std::uint32_t>(std::clamp(v, 0.0, 1.0) * 255.0 + 0.5); };
    return channel(alpha) << 24 | channel(c.r) << 16 | channel(c.g) << 8 | channel(c.b);
}

// Coverage of a rounded square of side 1 at (x, y) in unit coordinates, softened over
// one pixel so the small sizes stay smooth.
double PanelCoverage(double x, double y, double pixel)
{
    const double dx = std::max(std::abs(x - 0.5) - (0.5 - kCornerRadius), 0.0);
    const double dy = std::max(std::abs(y - 0.5) - (0.5 - kCornerRadius), 0.0);
    const double outside = std::hypot(dx, dy) - kCornerRadius;
    return std::clamp(0.5 - outside / pixel, 0.0, 1.0);
}

// Numbers and colours as SVG writes them.
std::string Number(double value)
{
    std::ostringstream text;
    text << std::fixed << std::setprecision(3) << value;
    std::string digits = text.str();
    digits.erase(digits.find_last_not_of('0') + 1);
    if (digits.back() == '.')
        digits.pop_back();
    return digits == "-0" ? "0" : digits;
}

std::string Attribute(const std::string& name, const std::string& value)
{
    return " " + name + "=\"" + value + "\"";
}

std::string Hex(Colour c)
{
    const std::uint32_t rgb = Pack(c, 0.0);
    std::ostringstream text;
    text << '#' << std::hex << std::setfill('0') << std::setw(6) << rgb;
    return text.str();
}

}  // namespace

IconImage DrawAppIcon(int size)
{
    IconImage image;
    image.size = size;
    image.argb.resize(static_cast<std::size_t>(size) * static_cast<std::size_t>(size));
    const double pixel = 1.0 / size;
    for (int row = 0; row < size; ++row) {
        for (int column = 0; column < size; ++column) {
            const double x = (column + 0.5) * pixel;
            const double y = (row + 0.5) * pixel;
            Colour colour = PanelAt(y);
            // The diode: a light block on the left.
            if (x > kDiodeLeft && x < kDiodeRight && y > kDiodeTop && y < kDiodeBottom)
                colour = kDiode;
            // The beam: a bright core with a glow that fades to the right edge.
            const double distance = std::abs(y - kBeamCentre);
            const double glow = GlowAcross(distance) * (x > kBeamStart ? 1.0 : 0.0);
            colour = Mix(colour, kBeam, std::clamp(glow * GlowAlong(x), 0.0, 1.0));
            if (distance < std::max(pixel * 0.6, kCoreHalfWidth) && x > kBeamStart)
                colour = Mix(colour, kBeamCore, kCoreStrength);
            image.argb[static_cast<std::size_t>(row * size + column)] = Pack(colour, PanelCoverage(x, y, pixel));
        }
    }
    return image;
}

// The pixels' formula in shapes and gradients. The glow is a Gaussian across the beam
// times a fade along it, which one gradient cannot paint: the Gaussian goes on at the
// beam's start, then a veil of the panel's colour fades it along the beam. The veil's
// colour is the panel's at the beam, a few levels off at the glow's far edges, where the
// veil is thinnest; over the diode it is all but clear. From 30 pixels up the core is as
// wide as the PNGs' and the drawing matches them.
std::string AppIconSvg()
{
    constexpr double kSide = 256.0;
    const auto at = [](double unit) { return Number(unit * kSide); };
    const double glowTop = kBeamCentre - 4.0 * kGlowSpread;
    const double glowBottom = kBeamCentre + 4.0 * kGlowSpread;
    constexpr int kGlowSteps = 32;
    const double startStrength = GlowAlong(kBeamStart);

    std::ostringstream svg;
    const auto stop = [&](double offset, Colour colour, double opacity) {
        svg << "<stop" << Attribute("offset", Number(offset)) << Attribute("stop-color", Hex(colour))
            << Attribute("stop-opacity", Number(opacity)) << "/>";
    };
    const auto gradient = [&](const std::string& id, double x1, double y1, double x2, double y2) {
        svg << "<linearGradient" << Attribute("id", id) << Attribute("gradientUnits", "userSpaceOnUse")
            << Attribute("x1", at(x1)) << Attribute("y1", at(y1)) << Attribute("x2", at(x2)) << Attribute("y2", at(y2))
            << ">";
    };
    const auto rect = [&](double left, double top, double right, double bottom, const std::string& paint) {
        svg << "<rect" << Attribute("x", at(left)) << Attribute("y", at(top)) << Attribute("width", at(right - left))
            << Attribute("height", at(bottom - top)) << paint << "/>\n";
    };

    svg << "<svg" << Attribute("xmlns", "http://www.w3.org/2000/svg") << Attribute("width", at(1))
        << Attribute("height", at(1)) << Attribute("viewBox", "0 0 " + at(1) + " " + at(1)) << ">\n<defs>\n";
    gradient("panel", 0, 0, 0, 1);
    stop(0, kPanelTop, 1);
    stop(1, kPanelBottom, 1);
    svg << "</linearGradient>\n";
    gradient("glow", 0, glowTop, 0, glowBottom);
    for (int step = 0; step <= kGlowSteps; ++step) {
        const double offset = static_cast<double>(step) / kGlowSteps;
        const double y = glowTop + (glowBottom - glowTop) * offset;
        stop(offset, kBeam, GlowAcross(y - kBeamCentre) * startStrength);
    }
    svg << "</linearGradient>\n";
    gradient("fade", kBeamStart, 0, 1, 0);
    stop(0, PanelAt(kBeamCentre), 0);
    stop(1, PanelAt(kBeamCentre), 1.0 - GlowAlong(1) / startStrength);
    svg << "</linearGradient>\n</defs>\n";

    rect(0, 0, 1, 1, Attribute("rx", at(kCornerRadius)) + Attribute("fill", "url(#panel)"));
    rect(kDiodeLeft, kDiodeTop, kDiodeRight, kDiodeBottom, Attribute("fill", Hex(kDiode)));
    rect(kBeamStart, glowTop, 1, glowBottom, Attribute("fill", "url(#glow)"));
    rect(kBeamStart, glowTop, 1, glowBottom, Attribute("fill", "url(#fade)"));
    rect(kBeamStart, kBeamCentre - kCoreHalfWidth, 1, kBeamCentre + kCoreHalfWidth,
         Attribute("fill", Hex(kBeamCore)) + Attribute("fill-opacity", Number(kCoreStrength)));
    svg << "</svg>\n";
    return svg.str();
}

void RegisterAppIcon()
{
    static const bool registered = [] {
        std::vector<IconImage> images;
        for (const int size : kWindowSizes)
            images.push_back(DrawAppIcon(size));
        RegisterIconResource(IDR_MAINFRAME, std::move(images));
        return true;
    }();
    (void)registered;
}
