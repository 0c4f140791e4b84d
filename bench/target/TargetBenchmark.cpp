// Streaming dictation's target check, which runs before every piece it types (every 150 ms while
// the user speaks), on a private X server with openbox and 20 windows of other programs, the
// window of the frontmost one in front as usual: the walk that stops at the first window of the
// frontmost application, next to reading the whole window list and then looking through it (what
// the check did before it could stop).
//
//   build/bin/bench_target
//
// Needs Xvfb and openbox (scripts/install-deps installs them).
#include "pipeline/FrontmostInsertionTarget.h"
#include "platform/x11/X11WindowList.h"
#include "platform/x11/X11Workspace.h"
#include "support/ChildProcess.h"
#include "support/XvfbServer.h"

#include <benchmark/benchmark.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>


#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace orvane;

namespace {

constexpr int windowCount = 20;
// Process numbers no process has, one per window; the last window's program is in front.
constexpr long firstOwner = 4'000'000;

// The bench's own X server; DISPLAY names it for everything started after it.
testing::XvfbServer startServer()
{
    testing::XvfbServer server;
    ::setenv("DISPLAY", server.display().c_str(), 1);
    return server;
}

bool waitUntil(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::vector<unsigned long> rootWindows(Display* display, const char* property)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> windows;
    if (XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, property, False), 0, 1024, False,
                           XA_WINDOW, &type, &format, &count, &remaining, &data) == Success &&
        data) {
        if (format == 32) {
            const auto* values = reinterpret_cast<const unsigned long*>(data);
            windows.assign(values, values + count);
        }
        XFree(data);
    }
    return windows;
}

// The windows of the other programs, made on a connection of their own and kept while it is open.
class OtherPrograms {
public:
    OtherPrograms() : display_(XOpenDisplay(nullptr))
    {
        if (!display_) throw std::runtime_error("no X connection");
        const Atom pid = XInternAtom(display_, "_NET_WM_PID", False);
        // Named as toolkits name their main windows.
        const Atom windowType = XInternAtom(display_, "_NET_WM_WINDOW_TYPE", False);
        const Atom normal = XInternAtom(display_, "_NET_WM_WINDOW_TYPE_NORMAL", False);
        for (int index = 0; index < windowCount; ++index) {
            const Window window =
                XCreateSimpleWindow(display_, DefaultRootWindow(display_), 20 * index, 20 * index, 300, 200, 0, 0, 0);
            const long owner = firstOwner + index;
            XChangeProperty(display_, window, pid, XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&owner), 1);
            XChangeProperty(display_, window, windowType, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&normal), 1);
            XMapWindow(display_, window);
            frontWindow_ = window;
        }
        XSync(display_, False);
        if (!waitUntil([this] { return rootWindows(display_, "_NET_CLIENT_LIST_STACKING").size() == windowCount; }))
            throw std::runtime_error("openbox did not manage the windows");
        activate(frontWindow_);
        if (!waitUntil([this] { return rootWindows(display_, "_NET_ACTIVE_WINDOW") == std::vector{frontWindow_}; }))
            throw std::runtime_error("the last window did not become active");
    }
    ~OtherPrograms() { XCloseDisplay(display_); }
    OtherPrograms(const OtherPrograms&) = delete;
    OtherPrograms& operator=(const OtherPrograms&) = delete;

    [[nodiscard]] pipeline::FrontmostInsertionTarget target() const
    {
        return {static_cast<platform::ProcessIdentifier>(firstOwner + windowCount - 1),
                static_cast<std::int64_t>(frontWindow_)};
    }

private:
    // Asks the window manager to bring `window` to the front and focus it, as a pager does.
    void activate(Window window)
    {
        XEvent request{};
        request.xclient.type = ClientMessage;
        request.xclient.window = window;
        request.xclient.message_type = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
        request.xclient.format = 32;
        request.xclient.data.l[0] = 2;
        XSendEvent(display_, DefaultRootWindow(display_), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &request);
        XSync(display_, False);
    }

    Display* display_;
    unsigned long frontWindow_ = 0;
};

struct Desktop {
    testing::XvfbServer server = startServer();
    testing::ChildProcess manager{{"openbox", "--sm-disable"}};
    OtherPrograms programs;
    platform::X11Workspace workspace;
    platform::X11WindowList windowList;
};

Desktop* desktop = nullptr;

void walkToTheFirstMatch(benchmark::State& state)
{
    for (auto _ : state) {
        const auto target = pipeline::FrontmostInsertionTarget::current(desktop->workspace, desktop->windowList);
        if (target != desktop->programs.target()) state.SkipWithError("not the window in front");
    }
}

void readTheWholeList(benchmark::State& state)
{
    for (auto _ : state) {
        const auto frontmost = desktop->workspace.frontmostApplicationProcessIdentifier();
        const auto windows = desktop->windowList.onScreenWindows();
        if (!frontmost || !windows || windows->size() != windowCount) {
            state.SkipWithError("no list of all windows");
            continue;
        }
        const auto first = std::find_if(windows->begin(), windows->end(), [&](const platform::WindowListEntry& w) {
            return w.layer == platform::WindowListEntry::normalWindowLayer && w.ownerProcessIdentifier == frontmost &&
                   w.windowNumber;
        });
        if (first == windows->end() || first->windowNumber != desktop->programs.target().windowNumber)
            state.SkipWithError("not the window in front");
    }
}

BENCHMARK(walkToTheFirstMatch)->Unit(benchmark::kMicrosecond);
BENCHMARK(readTheWholeList)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    try {
        Desktop started;
        desktop = &started;
        benchmark::RunSpecifiedBenchmarks();
        desktop = nullptr;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_target: %s\n", error.what());
        return 1;
    }
    benchmark::Shutdown();
    return 0;
}
