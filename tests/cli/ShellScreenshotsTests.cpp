/*
 * Renders every shell screenshot that shellScreenshotNames lists, in English and Japanese. Each
 * image is checked for its size, a pixel ratio of 1 and more than half its pixels covered. A
 * second test checks that each listed shell string has a translation whose every glyph can be
 * drawn in the theme's fonts. tables() loads the JSON string tables for one language from the
 * source tree. missingGlyphs lays a text out with Qt and counts glyph index 0.
 */
#include "cli/ShellScreenshots.h"

#include "platform/json/JsonStringTables.h"
#include "ui/Theme.h"
#include "ui/UiTestApplication.h"

#include <QGlyphRun>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace orvane::cli {
namespace {

using ui::uiTestApplication;
namespace theme = ui::theme;

std::shared_ptr<const platform::JsonStringTables> tables(const std::string& language)
{
    return std::make_shared<const platform::JsonStringTables>(
        std::filesystem::path(std::getenv("ORVANE_SOURCE_DIR")) / "resources" / "strings", language);
}

// How many glyphs of `text` no font on this machine can draw in `font` (with the font
// substitutions Qt makes): each would show as an empty box.
int missingGlyphs(const QString& text, const QFont& font)
{
    // Lines are created until the layout runs out of text; glyphRuns reflects the laid-out lines
    // only after endLayout.
    QTextLayout layout(text, font);
    layout.beginLayout();
    while (layout.createLine().isValid()) {
    }
    layout.endLayout();
    int missing = 0;
    for (const QGlyphRun& run : layout.glyphRuns())
        for (const quint32 glyph : run.glyphIndexes()) missing += glyph == 0 ? 1 : 0;
    return missing;
}

TEST(ShellScreenshotsTest, EveryViewIsDrawnInBothLanguagesAtItsSize)
{
    // Qt needs its application object before fonts or images are made.
    uiTestApplication();
    const std::map<std::string_view, QSize> sizes{
        {"overlay:recording", {132, 44}},
        {"overlay:processing", {72, 44}},
        {"about", {360, 180}},
    };
    for (const std::string language : {"en", "ja"}) {
        const auto strings = tables(language);
        for (const auto name : shellScreenshotNames()) {
            SCOPED_TRACE(std::string(name) + " in " + language);
            const auto image = renderShellScreenshot(name, strings);
            ASSERT_TRUE(image.has_value());
            // Fixed at 1.0, so the sizes below are real pixels whatever the screen's scaling.
            EXPECT_EQ(image->devicePixelRatio(), 1.0);
            if (const auto size = sizes.find(name); size != sizes.end()) {
                EXPECT_EQ(image->size(), size->second);
            }
            if (name.starts_with("move:")) {
                // Taller where the texts need it (Japanese, a failure message).
                EXPECT_EQ(image->width(), 430);
                EXPECT_GE(image->height(), 300);
            }
            if (name.starts_with("notice:")) {
                EXPECT_EQ(image->width(), 440);
                EXPECT_GE(image->height(), 200);
            }
            // The smallest view, processing at 72 by 44, sets the floor for every image.
            EXPECT_GE(image->width(), 72);
            EXPECT_GE(image->height(), 44);
            // Drawn: most of the picture is covered.
            int covered = 0;
            for (int y = 0; y < image->height(); ++y)
                for (int x = 0; x < image->width(); ++x) covered += qAlpha(image->pixel(x, y)) > 0 ? 1 : 0;
            // More than half the pixels must have some alpha. For the 132 by 44 recording overlay
            // that means over 2904 of 5808.
            EXPECT_GT(covered, image->width() * image->height() / 2);
        }
    }
    // An unknown name yields an empty optional rather than an image or an exception.
    EXPECT_FALSE(renderShellScreenshot("settings:nothing", tables("en")).has_value());
}

TEST(ShellScreenshotsTest, EveryTextOfTheShellHasItsGlyphs)
{
    uiTestApplication();
    const std::vector<std::string_view> keys{
        "overlay.copied", "overlay.failed", "error.microphone.permission", "error.transcription.empty",
        "about.version.format", "about.menu.title", "onboarding.menu.title", "settings.menu.title",
        "updates.menu.title", "quit.menu.title", "history.menu.title", "history.empty", "history.clear",
        "moveToApplications.title", "moveToApplications.message", "moveToApplications.dontMove",
        "moveToApplications.move", "moveToApplications.moving", "moveToApplications.openInFinder",
        "moveToApplications.error.copy", "moveToApplications.error.conflict", "moveToApplications.error.launch",
        "notice.wayland.title", "notice.wayland.message", "notice.wayland.typing.message", "notice.dismiss",
    };
    const std::vector<QFont> fonts{
        theme::systemFont(13), theme::systemFont(13, QFont::DemiBold),
        theme::font(theme::TextStyle::title3, QFont::DemiBold), theme::font(theme::TextStyle::body),
        theme::font(theme::TextStyle::callout), theme::font(theme::TextStyle::caption),
        theme::font(theme::TextStyle::headline),
    };
    for (const std::string language : {"en", "ja"}) {
        const auto strings = tables(language);
        for (const auto key : keys) {
            const QString text = QString::fromStdString(strings->text(key));
            // A text equal to its own key is taken to be a missing translation.
            EXPECT_NE(text.toStdString(), key) << key << " has no text in " << language;
            for (const QFont& font : fonts)
                EXPECT_EQ(missingGlyphs(text, font), 0)
                    << key << " in " << language << ", " << font.family().toStdString() << ": "
                    << text.toStdString();
        }
    }
}

} // namespace
} // namespace orvane::cli
