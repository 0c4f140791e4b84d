/*
 * Checks that SymbolIcon draws symbols and icons from the resources directory. Every listed name
 * must have a file and must draw some ink at its requested size. A template must take the given
 * colour, with its white parts cut out as holes. A device pixel ratio must multiply the pixels but
 * not the layout size, and an unknown name must give a fully transparent pixmap of the requested
 * size. The fixture first makes the shared offscreen application, which also points SymbolIcon at
 * the resources directory, so every test runs against the same files.
 */
#include "UiTestApplication.h"
#include "ui/SymbolIcon.h"

#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <string>

namespace orvane::ui {
namespace {

// Every symbol and icon a view names.
const char* const symbolNames[] = {
    "arrow.down.circle",
    "checkmark",
    "checkmark.circle",
    "checkmark.circle.fill",
    "circle",
    "doc.on.clipboard",
    "exclamationmark.circle",
    "exclamationmark.triangle.fill",
    "keyboard",
    "largecircle.fill.circle",
    "lock.shield",
    "mic",
    "mic.circle",
    "text.cursor",
    "waveform",
};
const char* const iconNames[] = {"AppIcon", "MenuBarIcon"};

// Counts every pixel with any alpha above zero, so faint antialiased edges count too; an empty or
// fully transparent image gives 0.
int inkedPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) count += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    return count;
}

class SymbolIconTest : public ::testing::Test {
protected:
    // Making the application in the fixture's constructor ensures it exists before any test builds
    // a QPixmap, which Qt refuses to do without a GUI application.
    SymbolIconTest() { uiTestApplication(); }
};

TEST_F(SymbolIconTest, EverySymbolAndIconIsDrawn)
{
    for (const char* name : symbolNames) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(std::filesystem::is_regular_file(SymbolIcon::symbolFile(name)));
        const QImage image = SymbolIcon::symbol(name, 24, Qt::black).toImage();
        EXPECT_EQ(image.size(), QSize(24, 24));
        // More than 24 inked pixels, one row's worth at 24 px, tells a drawn symbol from an empty
        // or almost empty one.
        EXPECT_GT(inkedPixels(image), 24);
    }
    for (const char* name : iconNames) {
        SCOPED_TRACE(name);
        const QImage image = SymbolIcon::icon(name, QSize(32, 32)).toImage();
        // The bar is a quarter of the 1024 pixels of a 32 by 32 icon, since these icons should
        // fill much more of their area than a thin symbol does.
        EXPECT_GT(inkedPixels(image), 32 * 8);
    }
}

TEST_F(SymbolIconTest, TemplatesTakeTheColourAndWhiteCutsHoles)
{
    const QColor red(200, 0, 0);
    // render takes a file path rather than a name, so the colour and cut-out rule is tested on the
    // file itself.
    const QImage image = SymbolIcon::render(SymbolIcon::symbolFile("checkmark.circle.fill"), QSize(96, 96), red);
    // Inside the disc, away from the check: full red.
    const QColor disc = image.pixelColor(48, 14);
    EXPECT_EQ(disc.alpha(), 255);
    EXPECT_EQ(disc.rgb(), red.rgb());
    // On the check's stroke: a hole showing what lies behind.
    EXPECT_EQ(qAlpha(image.pixel(42, 61)), 0);
    // Outside the disc: nothing.
    EXPECT_EQ(qAlpha(image.pixel(1, 1)), 0);
}

TEST_F(SymbolIconTest, DevicePixelRatioScalesThePixelsNotTheLayoutSize)
{
    const QPixmap pixmap = SymbolIcon::symbol("mic", 20, Qt::black, 2.0);
    EXPECT_EQ(pixmap.size(), QSize(40, 40));
    EXPECT_EQ(pixmap.deviceIndependentSize(), QSizeF(20, 20));
}

TEST_F(SymbolIconTest, UnknownNamesAreTransparent)
{
    // A name with no file must still give a pixmap of the requested size, so layouts do not shift.
    const QImage image = SymbolIcon::symbol("no.such.symbol", 16, Qt::black).toImage();
    EXPECT_EQ(image.size(), QSize(16, 16));
    EXPECT_EQ(inkedPixels(image), 0);
}

} // namespace
} // namespace orvane::ui
