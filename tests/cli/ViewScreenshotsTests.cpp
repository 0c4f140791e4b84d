// The screenshots of the views: each renders at its window's size, in English and Japanese,
// and every text in it has a glyph in the fonts the desktop offers.
#include "cli/ViewScreenshots.h"
#include "platform/json/JsonStringTables.h"
#include "platform/posix/ResourcesDirectory.h"
#include "ui/UiTestApplication.h"

#include <gmock/gmock.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QGlyphRun>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextLayout>

#include <stdexcept>

namespace orvane::cli {
namespace {

using ui::uiTestApplication;

using ::testing::ElementsAre;

// Whether drawing `text` in `font` needs a glyph that neither the font nor any font it falls back
// on has (what would show as an empty box).
bool lacksGlyphs(const QString& text, const QFont& font)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    // Each line gets a width of 1e6 so the text stays on one line and every glyph is laid out.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) line.setLineWidth(1e6);
    layout.endLayout();
    // Returns at the first glyph index 0, the missing-glyph index.
    for (const QGlyphRun& run : layout.glyphRuns())
        for (const quint32 glyph : run.glyphIndexes())
            if (glyph == 0) return true;
    return false;
}

// Every text the widgets under `root` show, with the font it is drawn in.
std::vector<std::pair<QString, QFont>> textsOf(const QWidget& root)
{
    std::vector<std::pair<QString, QFont>> texts;
    // Splits multi-line texts and skips blank lines, so empty labels and trailing newlines add
    // nothing. Each line keeps the font of the widget that shows it.
    const auto add = [&](const QString& text, const QWidget& widget) {
        for (const QString& line : text.split(QLatin1Char('\n')))
            if (!line.trimmed().isEmpty()) texts.emplace_back(line, widget.font());
    };
    // findChildren searches recursively, so nested widgets are included; root itself is not in the
    // list.
    for (const QWidget* widget : root.findChildren<QWidget*>()) {
        // Widgets hidden relative to root are skipped, so only what the screenshot can show is
        // checked.
        if (!widget->isVisibleTo(&root)) continue;
        if (const auto* label = qobject_cast<const QLabel*>(widget)) add(label->text(), *label);
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) add(button->text(), *button);
        if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) {
            add(edit->text(), *edit);
            add(edit->placeholderText(), *edit);
        }
        if (const auto* editor = qobject_cast<const QPlainTextEdit*>(widget)) add(editor->toPlainText(), *editor);
        // Every item of a combo box is checked, not only the current one, since its popup shows
        // them all.
        if (const auto* picker = qobject_cast<const QComboBox*>(widget))
            for (int item = 0; item < picker->count(); ++item) add(picker->itemText(item), *picker);
    }
    return texts;
}

class ViewScreenshotTest : public ::testing::Test {
protected:
    // Makes sure the Qt application exists before any view or font is made.
    ViewScreenshotTest() { uiTestApplication(); }

    static std::shared_ptr<const platform::StringTables> strings(const char* language)
    {
        // Tables come from the strings folder in resourcesDirectory(), one language per call.
        return std::make_shared<const platform::JsonStringTables>(platform::resourcesDirectory() / "strings", language);
    }
};

TEST_F(ViewScreenshotTest, NamesTheSettingsTheFillerWordsAndEveryOnboardingStep)
{
    EXPECT_THAT(ViewScreenshot::names(),
                ElementsAre("settings", "filler", "onboarding:welcome", "onboarding:permissions",
                            "onboarding:microphone", "onboarding:speechModel", "onboarding:shortcut",
                            "onboarding:tryIt", "onboarding:completion"));
    // An unknown onboarding step and a name outside this list are both rejected at construction
    // with invalid_argument.
    EXPECT_THROW(ViewScreenshot("onboarding:nowhere", strings("en")), std::invalid_argument);
    EXPECT_THROW(ViewScreenshot("overlay", strings("en")), std::invalid_argument);
}

TEST_F(ViewScreenshotTest, TheGlyphCheckNoticesATextNoFontCanDraw)
{
    const QFont font;
    // Latin, kanji and katakana must all resolve in the default font or its fallbacks. The next
    // line proves the check can also fail, which gives this false result meaning.
    EXPECT_FALSE(lacksGlyphs(QStringLiteral("Settings 設定 ショートカット"), font));
    EXPECT_TRUE(lacksGlyphs(QString(QChar(0xE000)), font)); // a private-use character
}

TEST_F(ViewScreenshotTest, EveryViewRendersInEnglishAndJapaneseWithEveryGlyph)
{
    for (const char* language : {"en", "ja"}) {
        for (const std::string& name : ViewScreenshot::names()) {
            SCOPED_TRACE(std::string(language) + " " + name);
            const ViewScreenshot shot(name, strings(language));
            const QImage image = shot.render();
            if (name == "settings") {
                // Settings is 560 by 560+200 (560×760), and onboarding steps are 680×560. The
                // filler view's size is not pinned.
                EXPECT_EQ(image.size(), QSize(560, 760));
            } else if (name.starts_with("onboarding:")) {
                EXPECT_EQ(image.size(), QSize(680, 560));
            }
            EXPECT_EQ(image.devicePixelRatio(), 1.0);
            // Something is drawn on the background.
            const QRgb background = image.pixel(0, image.height() - 1);
            int drawn = 0;
            // Samples every second pixel on both axes, a quarter of the image. At 680 by 560 that
            // gives 95200 samples, of which more than 500 must differ from the background.
            for (int y = 0; y < image.height(); y += 2)
                for (int x = 0; x < image.width(); x += 2) drawn += image.pixel(x, y) != background ? 1 : 0;
            EXPECT_GT(drawn, 500);

            const auto texts = textsOf(shot.view());
            // More than three text lines, so a view rendered without its texts fails.
            EXPECT_GT(texts.size(), 3U);
            for (const auto& [text, font] : texts)
                EXPECT_FALSE(lacksGlyphs(text, font)) << text.toStdString() << " in " << font.family().toStdString();
        }
    }
}

TEST_F(ViewScreenshotTest, JapaneseScreenshotsShowTheJapaneseTexts)
{
    const ViewScreenshot shot("onboarding:welcome", strings("ja"));
    std::vector<std::string> texts;
    for (const auto& [text, font] : textsOf(shot.view())) texts.push_back(text.toStdString());
    // Contains matches whole lines, so the welcome title must be a line of its own.
    EXPECT_THAT(texts, ::testing::Contains("ようこそ"));
}

} // namespace
} // namespace orvane::cli
