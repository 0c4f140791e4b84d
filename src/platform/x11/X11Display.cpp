#include "platform/x11/X11Display.h"

#include "platform/x11/X11Error.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>

namespace orvane::platform {

struct X11Display::RecordedError {
    unsigned long serial = 0;
    int errorCode = 0;
    int requestCode = 0;
    int minorCode = 0;
};

namespace {

// Errors not claimed by a checked call are kept only this long (the newest ones).
constexpr std::size_t maximumRecordedErrors = 32;

// The error handler is one per process; it routes each error to the connection it came from.
std::mutex registryMutex;
std::vector<X11Display*>& registry()
{
    static std::vector<X11Display*> displays;
    return displays;
}
// Installed with the first connection and kept: other code may have installed its own since.
bool handlerInstalled = false;
XErrorHandler previousHandler = nullptr;

[[noreturn]] void fail(X11Error error, const std::string& what)
{
    throw std::system_error(error, what);
}

} // namespace

X11Display::X11Display(const std::string& name)
{
    // Thread-safe connections: Xlib 1.8 sets this up by itself before any call, older ones only
    // when asked before the first connection.
    XInitThreads();
    std::unique_ptr<Display, decltype(&XCloseDisplay)> display(XOpenDisplay(name.empty() ? nullptr : name.c_str()),
                                                               &XCloseDisplay);
    if (!display) {
        fail(X11Error::displayUnavailable,
             "cannot open the X display " + (name.empty() ? std::string("$DISPLAY") : name));
    }
    int event = 0;
    int error = 0;
    if (!XQueryExtension(display.get(), "XInputExtension", &inputOpcode_, &event, &error)) {
        fail(X11Error::extensionUnavailable, "the X server has no XInputExtension");
    }
    // 2.1 delivers raw events to every client that asks, also while another client grabs the
    // keyboard; the server answers with the highest version both sides know.
    int major = 2;
    int minor = 2;
    if (XIQueryVersion(display.get(), &major, &minor) != Success || major < 2 || (major == 2 && minor < 1)) {
        fail(X11Error::extensionUnavailable, "the X server's XInputExtension is older than 2.1");
    }
    int testMajor = 0;
    int testMinor = 0;
    if (!XTestQueryExtension(display.get(), &event, &error, &testMajor, &testMinor)) {
        fail(X11Error::extensionUnavailable, "the X server has no XTEST extension");
    }
    int keyboardOpcode = 0;
    int keyboardMajor = XkbMajorVersion;
    int keyboardMinor = XkbMinorVersion;
    if (!XkbQueryExtension(display.get(), &keyboardOpcode, &keyboardEventBase_, &error, &keyboardMajor,
                           &keyboardMinor)) {
        fail(X11Error::extensionUnavailable, "the X server has no XKEYBOARD extension");
    }

    const std::lock_guard lock(registryMutex);
    if (!handlerInstalled) {
        previousHandler = XSetErrorHandler([](Display* d, XErrorEvent* e) { return handleError(d, e); });
        handlerInstalled = true;
    }
    display_ = display.release();
    registry().push_back(this);
}

X11Display::~X11Display()
{
    if (!display_) return;
    {
        const std::lock_guard lock(registryMutex);
        std::erase(registry(), this);
    }
    XCloseDisplay(display_);
    display_ = nullptr;
}

int X11Display::handleError(_XDisplay* display, void* rawEvent)
{
    auto* event = static_cast<XErrorEvent*>(rawEvent);
    X11Display* owner = nullptr;
    {
        const std::lock_guard lock(registryMutex);
        const auto& displays = registry();
        const auto found = std::find_if(displays.begin(), displays.end(),
                                        [display](const X11Display* d) { return d->display_ == display; });
        if (found != displays.end()) owner = *found;
    }
    if (!owner) return previousHandler ? previousHandler(display, event) : 0;
    owner->record(RecordedError{event->serial, event->error_code, event->request_code, event->minor_code});
    return 0;
}

void X11Display::record(const RecordedError& error)
{
    if (errors_.size() == maximumRecordedErrors) errors_.erase(errors_.begin());
    errors_.push_back(error);
}

unsigned long X11Display::rootWindow() const noexcept
{
    return DefaultRootWindow(display_);
}

int X11Display::fileDescriptor() const noexcept
{
    return ConnectionNumber(display_);
}

async::Subscription X11Display::addListener(Listener listener)
{
    return listeners_.add(std::move(listener));
}

void X11Display::processPendingEvents()
{
    // XPending sends what is buffered and reads what has arrived, without blocking.
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        const bool hasData = event.type == GenericEvent && XGetEventData(display_, &event.xcookie);
        listeners_.notify(event);
        if (hasData) XFreeEventData(display_, &event.xcookie);
    }
}

bool X11Display::hasQueuedEvents() const
{
    return XEventsQueued(display_, QueuedAlready) > 0;
}

void X11Display::flush()
{
    XFlush(display_);
}

void X11Display::checked(std::string_view what, const std::function<void()>& requests)
{
    const unsigned long first = NextRequest(display_);
    requests();
    XSync(display_, False);
    const auto failed = std::find_if(errors_.begin(), errors_.end(),
                                     [first](const RecordedError& e) { return e.serial >= first; });
    if (failed == errors_.end()) {
        errors_.clear();
        return;
    }
    const RecordedError error = *failed;
    errors_.clear();
    char text[128] = {};
    XGetErrorText(display_, error.errorCode, text, sizeof text);
    throw std::system_error(X11Error::requestFailed,
                            std::string(what) + ": " + text + " (request " + std::to_string(error.requestCode) + "."
                                + std::to_string(error.minorCode) + ")");
}

} // namespace orvane::platform
