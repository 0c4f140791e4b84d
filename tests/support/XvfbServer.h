#pragma once

#include "support/ChildProcess.h"

#include <memory>
#include <string>

namespace orvane::testing {

// An Xvfb on a free display, stopped when this goes. Throws std::runtime_error when the server
// does not accept connections within 20 seconds.
class XvfbServer {
public:
    explicit XvfbServer(const std::string& screen = "1280x800x24");

    // The DISPLAY value, e.g. ":3".
    [[nodiscard]] const std::string& display() const noexcept { return display_; }

private:
    std::unique_ptr<ChildProcess> process_;
    std::string display_;
};

} // namespace orvane::testing
