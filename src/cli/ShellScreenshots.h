#pragma once

#include "platform/StringTables.h"

#include <QImage>

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace orvane::cli {

// Pictures of the application shell's views in fixed states, for the documentation and for
// review: the recording overlay in each mode, the about window, and the move prompt offered,
// moving and failed. Each is drawn at device pixel ratio 1 with the texts of `strings`.
//
// GUI thread, with a QApplication (the offscreen platform will do).

// "overlay:recording", "overlay:processing", "overlay:copied", "overlay:failure", "about",
// "move:offered", "move:moving", "move:failed".
[[nodiscard]] std::vector<std::string_view> shellScreenshotNames();

// The picture of the view `name`; nullopt when the name is not one of shellScreenshotNames().
[[nodiscard]] std::optional<QImage> renderShellScreenshot(std::string_view name,
                                                         std::shared_ptr<const platform::StringTables> strings);

} // namespace orvane::cli
