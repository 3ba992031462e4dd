#include "ui/app_icon.h"

#include "platform/icon.h"
#include "ui/resource.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr int kSizes[] = {16, 32, 48};

struct Colour {
    double r, g, b;
};
constexpr Colour kPanelTop {0.10, 0.20, 0.32};
constexpr Colour kPanelBottom {0.04, 0.09, 0.16};
constexpr Colour kBeam {1.00, 0.20, 0.16};
constexpr Colour kDiode {0.78, 0.82, 0.86};

Colour Mix(Colour a, Colour b, double t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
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
    constexpr double kRadius = 0.18;
    const double dx = std::max(std::abs(x - 0.5) - (0.5 - kRadius), 0.0);
    const double dy = std::max(std::abs(y - 0.5) - (0.5 - kRadius), 0.0);
    const double outside = std::hypot(dx, dy) - kRadius;
    return std::clamp(0.5 - outside / pixel, 0.0, 1.0);
}

IconImage Draw(int size)
{
    IconImage image;
    image.size = size;
    image.argb.resize(static_cast<std::size_t>(size) * static_cast<std::size_t>(size));
    const double pixel = 1.0 / size;
    for (int row = 0; row < size; ++row) {
        for (int column = 0; column < size; ++column) {
            const double x = (column + 0.5) * pixel;
            const double y = (row + 0.5) * pixel;
            Colour colour = Mix(kPanelTop, kPanelBottom, y);
            // The diode: a light block on the left.
            if (x > 0.14 && x < 0.34 && y > 0.36 && y < 0.64)
                colour = kDiode;
            // The beam: a bright core with a glow that fades to the right edge.
            const double distance = std::abs(y - 0.5);
            const double glow = std::exp(-distance * distance / (2.0 * 0.035 * 0.035)) * (x > 0.32 ? 1.0 : 0.0);
            colour = Mix(colour, kBeam, std::clamp(glow * (1.1 - 0.4 * x), 0.0, 1.0));
            if (distance < std::max(pixel * 0.6, 0.02) && x > 0.32)
                colour = Mix(colour, Colour {1.0, 0.85, 0.8}, 0.7);
            image.argb[static_cast<std::size_t>(row * size + column)] = Pack(colour, PanelCoverage(x, y, pixel));
        }
    }
    return image;
}

}  // namespace

void RegisterAppIcon()
{
    static const bool registered = [] {
        std::vector<IconImage> images;
        for (const int size : kSizes)
            images.push_back(Draw(size));
        RegisterIconResource(IDR_MAINFRAME, std::move(images));
        return true;
    }();
    (void)registered;
}
