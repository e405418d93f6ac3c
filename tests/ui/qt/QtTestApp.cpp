/*
 * Keeps one QApplication for all Qt tests, made on first use by TestApp and destroyed by a test
 * environment when the run ends. The pixel helpers compare only the RGB part of each pixel inside
 * a rectangle first clipped to the image.
 */
#include "QtTestApp.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <memory>

namespace tresk::qt::test {

namespace {

std::unique_ptr<QApplication>& Instance() {
    static std::unique_ptr<QApplication> app;
    return app;
}

// The application ends after the last test and before the program's exit handlers: Qt's
// own global objects are gone by then, and an application freed after them crashes.
class QtApplicationEnvironment : public ::testing::Environment {
public:
    // Runs after the last test, before static destruction.
    void TearDown() override { Instance().reset(); }
};

[[maybe_unused]] const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

}  // namespace

QApplication& TestApp() {
    // Static because QApplication keeps references to argc and argv for its whole life.
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    if (!Instance()) {
        // Overwrite flag 0 keeps a platform already set in the environment.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        Instance() = std::make_unique<QApplication>(argc, argv);
    }
    return *Instance();
}

bool HasPixel(const QImage& image, const QRect& rect, QRgb colour) {
    const QRect area = rect & image.rect();
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) return true;
    return false;
}

bool AllPixels(const QImage& image, const QRect& rect, QRgb colour) {
    const QRect area = rect & image.rect();
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) != (colour & 0xFFFFFF)) return false;
    // An area wholly outside the image gives false rather than an empty true.
    return !area.isEmpty();
}

int BrightestChannel(const QImage& image, const QRect& rect) {
    const QRect area = rect & image.rect();
    int brightest = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            brightest = std::max({brightest, qRed(pixel), qGreen(pixel), qBlue(pixel)});
        }
    // 0 when the area is empty.
    return brightest;
}

}  // namespace tresk::qt::test
