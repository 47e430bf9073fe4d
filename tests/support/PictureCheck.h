#pragma once

#include <QColor>
#include <QImage>

namespace telvora::test {

// Share of an image's pixels (sampled on a grid) that are not near black:
// a picture is really on the window.
inline double litShare(const QImage &image)
{
    if (image.isNull())
        return 0;
    int lit = 0;
    int total = 0;
    for (int y = 4; y < image.height(); y += 8) {
        for (int x = 4; x < image.width(); x += 8) {
            const QColor c = image.pixelColor(x, y);
            ++total;
            if (c.red() + c.green() + c.blue() > 90)
                ++lit;
        }
    }
    return total ? double(lit) / total : 0;
}

} // namespace telvora::test
