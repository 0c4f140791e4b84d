#pragma once

#include "async/Published.h"
#include "platform/FocusLocator.h"

#include <functional>

class QScreen;

namespace orvane::ui {

// Asks where the user works. The answer comes on the GUI thread, at once or later, once or twice
// (a provisional place and then the real one, see app::FocusLocationService); ending the
// subscription drops what is still to come.
using LocateFocus =
    std::function<async::Subscription(std::function<void(const platform::FocusLocation& focus)> answer)>;

// Qt's screen where the user works (app::screenOfFocus over Qt's screens); null when Qt knows no
// screen.
[[nodiscard]] QScreen* screenOfFocus(const platform::FocusLocation& focus);

} // namespace orvane::ui
