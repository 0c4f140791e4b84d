#pragma once

namespace orvane::platform {

class X11Display;

// Whether a compositing manager runs on the display's default screen (it owns the selection
// _NET_WM_CM_S<screen>), so that translucent windows are blended with what lies below them. One
// round trip on `display`, on the thread that uses it.
[[nodiscard]] bool isCompositingManagerRunning(X11Display& display);

} // namespace orvane::platform
