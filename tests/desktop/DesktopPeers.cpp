/*
 * Starts the peer programs that the desktop tests need on the test X display and waits until they
 * are ready. These are a text field in another process, openbox, a private session bus with the
 * accessibility bus, and clipboard readers and writers. Child programs report readiness through a
 * file they create, a property on the root window, or a line on a pipe. Each wait goes through
 * `eventually`, which keeps the Qt event loop of this process running, so that a clipboard held by
 * this same process can still answer other clients.
 */
#include "desktop/DesktopPeers.h"

#include "support/desktop/DesktopTest.h"
#include "support/Files.h"

#include <QEventLoop>
#include <QTimer>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <array>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <vector>
#include <unistd.h>

namespace orvane::testing {

namespace {

// A count above zero means the property exists with `type`. Xlib returns no items when the
// property is missing or has another type, and it reads at most 1024 longs.
bool rootHasProperty(platform::X11Display& display, const char* name, Atom type)
{
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(display.handle(), display.rootWindow(), XInternAtom(display.handle(), name, False), 0, 1024,
                       False, type, &actualType, &format, &count, &remaining, &data);
    if (data) XFree(data);
    return count > 0;
}

} // namespace

// `done` is checked before the deadline, so it runs at least once even with a zero limit. Each
// pass that fails runs a nested Qt loop for 5 ms, so a 10 s limit allows about 2000 checks.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        // Real programs make progress meanwhile.
        QEventLoop loop;
        QTimer::singleShot(std::chrono::milliseconds(5), &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// The output and ready file names depend only on the toolkit, so two fields of one toolkit need
// different folders.
ExternalTextField::ExternalTextField(Toolkit toolkit, platform::X11Display& display,
                                     const std::filesystem::path& folder, const std::vector<std::string>& environment,
                                     const UnprivilegedUser* user)
    : output_(folder / (toolkit == Toolkit::qt ? "qt-field" : "gtk-field"))
{
    const auto ready = folder / (toolkit == Toolkit::qt ? "qt-field-ready" : "gtk-field-ready");
    std::vector<std::string> command{"env"};
    command.insert(command.end(), environment.begin(), environment.end());
    if (toolkit == Toolkit::qt) {
        command.insert(command.end(), {ORVANE_TEST_TEXT_FIELD, output_.string(), ready.string()});
    } else {
        command.insert(command.end(), {"/usr/bin/python3", ORVANE_TEST_GTK_TEXT_FIELD, output_.string(), ready.string()});
    }
    // With a user, the command is wrapped so that the field runs as that user.
    process_ = std::make_unique<ChildProcess>(user ? user->command(command) : command);
    if (!eventually([&] { return std::filesystem::exists(ready); }, std::chrono::seconds(30))) {
        throw std::runtime_error("the text field did not start");
    }
    // The ready file holds the window id as decimal text, and `std::stoul` throws if it holds
    // anything else.
    window_ = std::stoul(readFile(ready));
    // The window gets the focus here, so whichever field was built last has it.
    focusWindow(display, window_);
}

std::string ExternalTextField::text() const
{
    return readFile(output_);
}

std::string ExternalTextField::preedit() const
{
    return readFile(output_.string() + ".preedit");
}

WindowManager::WindowManager(platform::X11Display& display)
{
    // openbox sets `_NET_SUPPORTING_WM_CHECK` on the root window once it manages the screen. The
    // process member is started before this body runs, and the wait uses the default 10 s limit.
    if (!eventually([&] { return rootHasProperty(display, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW); })) {
        throw std::runtime_error("openbox did not start");
    }
}

AccessibilityBus::AccessibilityBus(platform::X11Display& display) : display_(display)
{
    std::array<int, 2> pipe{};
    if (::pipe(pipe.data()) != 0) throw std::runtime_error("pipe");
    // dbus-daemon prints its address on descriptor 3, which is mapped onto the write end of the
    // pipe.
    session_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--print-address=3"},
        std::vector<std::pair<int, int>>{{3, pipe[1]}});
    ::close(pipe[1]);
    std::string address;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (address.empty() || address.back() != '\n') {
        pollfd readable{pipe[0], POLLIN, 0};
        if (std::chrono::steady_clock::now() > deadline || ::poll(&readable, 1, 100) < 0) break;
        std::array<char, 256> buffer{};
        // No event means that the 100 ms poll timed out, so the loop checks the deadline again.
        if (readable.revents == 0) continue;
        const auto count = ::read(pipe[0], buffer.data(), buffer.size());
        if (count <= 0) break;
        address.append(buffer.data(), static_cast<std::size_t>(count));
    }
    ::close(pipe[0]);
    if (address.empty() || address.back() != '\n') throw std::runtime_error("dbus-daemon did not start");
    // The trailing newline is dropped before the address is exported.
    address.pop_back();
    // The variable is set before the launcher is made, and it stays set while the bus object
    // exists.
    address_.emplace("DBUS_SESSION_BUS_ADDRESS", address);
    // The launcher would store the accessibility switch in the user's settings: keep it in memory.
    launcher_ = std::make_unique<ChildProcess>(std::vector<std::string>{
        "env", "GSETTINGS_BACKEND=memory", "/usr/libexec/at-spi-bus-launcher", "--launch-immediately"});
    if (!eventually([&] { return rootHasProperty(display, "AT_SPI_BUS", XA_STRING); }, std::chrono::seconds(20))) {
        throw std::runtime_error("the accessibility bus did not start");
    }
}

// The launcher ends before the session bus it runs on. The members are then destroyed in reverse
// order, so the environment variable is put back after the bus is gone.
AccessibilityBus::~AccessibilityBus()
{
    launcher_.reset();
    session_.reset();
    // The launcher leaves the address of its bus behind on the display.
    XDeleteProperty(display_.handle(), display_.rootWindow(), XInternAtom(display_.handle(), "AT_SPI_BUS", False));
    // Syncing sends the deletion before the next test, whose wait for `AT_SPI_BUS` would otherwise
    // pass at once on the stale property.
    XSync(display_.handle(), False);
}

std::optional<std::string> clipboardContents(const std::string& type)
{
    // `xclip` writes into a temporary file, which is read back from the start once `xclip` exits
    // with code 0.
    std::FILE* output = std::tmpfile();
    if (!output) return std::nullopt;
    ChildProcess read({"xclip", "-selection", "clipboard", "-o", "-t", type}, {{STDOUT_FILENO, ::fileno(output)}});
    // The owner may be this very process, which answers from its event loop.
    std::optional<int> code;
    // The exit is polled without blocking, so the event loop keeps serving a clipboard owned by
    // this process.
    const bool ended = eventually([&] {
        code = read.wait(std::chrono::milliseconds(0));
        return code.has_value();
    });
    std::optional<std::string> contents;
    // A timeout or a nonzero exit gives nullopt. An exit of 0 with no output gives an empty
    // string.
    if (ended && code == 0) {
        std::rewind(output);
        contents.emplace();
        std::array<char, 4096> buffer{};
        while (const auto count = std::fread(buffer.data(), 1, buffer.size(), output)) {
            contents->append(buffer.data(), count);
        }
    }
    std::fclose(output);
    return contents;
}

std::unique_ptr<ChildProcess> copyFromAnotherProgram(const std::string& plain, const std::string& html,
                                                     const std::filesystem::path& folder,
                                                     std::chrono::milliseconds perRead)
{
    const auto ready = folder / "owner-ready";
    // A ready file left by an earlier owner is removed first so that it cannot count as this owner
    // being ready.
    std::filesystem::remove(ready);
    auto owner = std::make_unique<ChildProcess>(std::vector<std::string>{
        ORVANE_TEST_CLIPBOARD_OWNER, plain, html, ready.string(), std::to_string(perRead.count())});
    if (!eventually([&] { return std::filesystem::exists(ready); }))
        throw std::runtime_error("the clipboard owner did not start");
    return owner;
}

void copyWithXclip(const std::string& text, const std::filesystem::path& folder)
{
    const auto input = folder / "xclip-input";
    // The text goes through a file, so `xclip` reads it as its standard input byte for byte.
    std::ofstream(input, std::ios::binary) << text;
    const int descriptor = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
    // xclip stays in the background, serving, until another client owns the clipboard.
    ChildProcess copy({"xclip", "-selection", "clipboard", "-i"}, {{0, descriptor}});
    ::close(descriptor);
    (void)copy.wait();
}

} // namespace orvane::testing
