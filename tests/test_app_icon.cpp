// The application icon's SVG drawing against its pixels: a desktop shows one or the
// other depending on the size it wants, so they must be the same picture.

#include "ui/app_icon.h"

#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>
#include <array>
#include <gtest/gtest.h>

namespace {

QImage Pixels(const IconImage& icon)
{
    return QImage(reinterpret_cast<const uchar*>(icon.argb.data()), icon.size, icon.size, QImage::Format_ARGB32)
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage Rendered(const QByteArray& svg, int size)
{
    QSvgRenderer renderer(svg);
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (!renderer.isValid())
        return image;
    QPainter painter(&image);
    renderer.render(&painter);
    return image;
}

// How far the drawing's pixels lie outside the range their counterparts' 3 x 3
// neighbourhoods span, channel by channel, premultiplied (the colour of what is not there
// at all does not count), out of 255. An edge anti-aliased one way or the other stays
// within that range; a missing or misplaced shape or a wrong colour does not.
int WorstOutlier(const QImage& drawing, const QImage& pixels)
{
    const auto channels = [](QRgb p) { return std::array {qRed(p), qGreen(p), qBlue(p), qAlpha(p)}; };
    int worst = 0;
    const int side = pixels.width();
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            std::array<int, 4> low {255, 255, 255, 255}, high {0, 0, 0, 0};
            for (int ny = std::max(y - 1, 0); ny <= std::min(y + 1, side - 1); ++ny) {
                for (int nx = std::max(x - 1, 0); nx <= std::min(x + 1, side - 1); ++nx) {
                    const auto near = channels(pixels.pixel(nx, ny));
                    for (std::size_t c = 0; c < 4; ++c) {
                        low[c] = std::min(low[c], near[c]);
                        high[c] = std::max(high[c], near[c]);
                    }
                }
            }
            const auto value = channels(drawing.pixel(x, y));
            for (std::size_t c = 0; c < 4; ++c)
                worst = std::max({worst, low[c] - value[c], value[c] - high[c]});
        }
    }
    return worst;
}

// From the smallest size a software centre asks for up to the largest PNG. The drawing
// stays within 3 levels; without the glow's fade along the beam it is 18 off, with a
// square panel 255.
TEST(AppIcon, TheSvgDrawingIsThePicturesDesign)
{
    const QByteArray svg = QByteArray::fromStdString(AppIconSvg());
    ASSERT_TRUE(QSvgRenderer(svg).isValid()) << svg.toStdString();
    for (const int size : {64, 128, 256}) {
        SCOPED_TRACE(size);
        EXPECT_LE(WorstOutlier(Rendered(svg, size), Pixels(DrawAppIcon(size))), 8);
    }
}

}  // namespace
