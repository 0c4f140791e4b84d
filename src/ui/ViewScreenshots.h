#pragma once

#include "platform/StringTables.h"

#include <QImage>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::ui {

// The views of this folder that can be drawn for screenshots, each in a fixed state on a still
// desktop: "settings", "filler", and the onboarding's steps "onboarding:welcome",
// "onboarding:permissions", "onboarding:microphone", "onboarding:speechModel",
// "onboarding:shortcut", "onboarding:tryIt" and "onboarding:completion".
[[nodiscard]] std::vector<std::string> viewScreenshotNames();

// Draws the view `name` at its window's size with the texts of `strings`, at a device pixel
// ratio of 1, without showing anything on a screen. Needs a QApplication. Throws
// std::invalid_argument for a name that viewScreenshotNames does not list.
[[nodiscard]] QImage renderViewScreenshot(std::string_view name, std::shared_ptr<const platform::StringTables> strings);

} // namespace orvane::ui
