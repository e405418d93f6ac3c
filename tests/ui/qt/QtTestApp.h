// The one QApplication of the Qt tests, on the offscreen platform unless one is set.
#pragma once

#include <QApplication>
#include <QImage>
#include <QRect>

namespace tresk::qt::test {

QApplication& TestApp();

// Whether some pixel, or every pixel, of image inside rect has the colour.
bool HasPixel(const QImage& image, const QRect& rect, QRgb colour);
bool AllPixels(const QImage& image, const QRect& rect, QRgb colour);
// The brightest channel value of any pixel inside rect.
int BrightestChannel(const QImage& image, const QRect& rect);

}  // namespace tresk::qt::test
