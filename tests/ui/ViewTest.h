#pragma once

#include "app/AppModelTest.h"
#include "support/KeyStringTables.h"
#include "ui/SymbolView.h"
#include "ui/Theme.h"
#include "UiTestApplication.h"

#include <QColor>
#include <QLabel>
#include <QString>
#include <QWidget>

#include <ostream>
#include <string>

namespace orvane::ui {

// The application model over fakes (see AppModelTest), with the views' texts as their keys.
class ViewTest : public app::AppModelTest {
protected:
    ViewTest() { uiTestApplication(); }

    // What a symbol view shows: its symbol's name and colour.
    struct Shown {
        std::string name;
        QColor color;
        friend bool operator==(const Shown&, const Shown&) = default;
        friend void PrintTo(const Shown& shown, std::ostream* out)
        {
            *out << shown.name << " in " << shown.color.name(QColor::HexArgb).toStdString();
        }
    };
    static Shown shown(const SymbolView& view) { return {view.name(), view.color()}; }

    // The colours of the view's palette, as the views choose them.
    static QColor accent(const QWidget& view) { return theme::accent(view.palette()); }
    static QColor secondary(const QWidget& view) { return theme::secondary(view.palette()); }
    static QColor primary(const QWidget& view) { return theme::primary(view.palette()); }

    // A widget's state as the user would find it once its window is on the screen: shown (not
    // hidden itself or by a parent within `root`) and enabled.
    static bool isShown(const QWidget& widget, const QWidget& root) { return widget.isVisibleTo(&root); }

    static std::string text(const QLabel& label) { return label.text().toStdString(); }

    // Every text is its key, so that tests see which one a view chose; a format key shows its
    // arguments after it: "onboarding.progress.format[1|7]".
    testing::KeyStringTables texts{"[%1|%2]",
                                   {"about.menu.title", "about.version.format", "login.developmentBuild.format",
                                    "onboarding.progress.format", "onboarding.try.instruction.format",
                                    "permission.open.tool.format", "quit.menu.title",
                                    "speechServer.status.connected.format", "speechServer.status.notReachable.format"}};
};

} // namespace orvane::ui

// Readable failures for symbol views.
inline void PrintTo(const QColor& color, std::ostream* out)
{
    *out << color.name(QColor::HexArgb).toStdString();
}
