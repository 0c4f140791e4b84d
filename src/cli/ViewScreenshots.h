#pragma once

#include "platform/StringTables.h"

#include <QImage>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace orvane::cli {

class StillDesktop;

// One of the views of ui/ set up for a screenshot: in a fixed state, on a still desktop, at
// its window's size, laid out off the screen. The names are "settings", "filler", and the
// onboarding's steps "onboarding:welcome", "onboarding:permissions", "onboarding:microphone",
// "onboarding:speechModel", "onboarding:shortcut", "onboarding:tryIt" and
// "onboarding:completion". Needs a QApplication; GUI thread only.
class ViewScreenshot {
public:
    // Every name, in the order above.
    [[nodiscard]] static std::vector<std::string> names();

    // Throws std::invalid_argument for a name that `names` does not list.
    ViewScreenshot(std::string_view name, std::shared_ptr<const platform::StringTables> strings);
    ~ViewScreenshot();
    ViewScreenshot(const ViewScreenshot&) = delete;
    ViewScreenshot& operator=(const ViewScreenshot&) = delete;

    // The view, laid out at its size.
    [[nodiscard]] QWidget& view() const noexcept { return *view_; }
    // The view drawn on its window's background, at a device pixel ratio of 1.
    [[nodiscard]] QImage render() const;

private:
    std::shared_ptr<const platform::StringTables> strings_;
    std::unique_ptr<StillDesktop> desktop_;
    std::shared_ptr<void> state_; // what the view observes beyond the desktop (the onboarding's flow)
    std::unique_ptr<QWidget> view_;
};

// ViewScreenshot(name, strings).render().
[[nodiscard]] QImage renderViewScreenshot(std::string_view name, std::shared_ptr<const platform::StringTables> strings);

} // namespace orvane::cli
