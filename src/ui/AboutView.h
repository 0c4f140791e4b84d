#pragma once

#include "platform/StringTables.h"

#include <QWidget>

#include <string>

class QLabel;

namespace orvane::ui {

// The content of the about window: the application's icon, its name and its version, centred.
class AboutView final : public QWidget {
public:
    static constexpr int iconSide = 64;
    static constexpr int spacing = 12;
    // The margin a window's content keeps from its edges.
    static constexpr int windowMargin = 20;

    AboutView(const std::string& displayName, const std::string& versionString, const platform::StringTables& strings,
              QWidget* parent = nullptr);

    [[nodiscard]] QLabel& icon() const noexcept { return *icon_; }
    [[nodiscard]] QLabel& name() const noexcept { return *name_; }
    [[nodiscard]] QLabel& version() const noexcept { return *version_; }

private:
    QLabel* icon_;
    QLabel* name_;
    QLabel* version_;
};

} // namespace orvane::ui
