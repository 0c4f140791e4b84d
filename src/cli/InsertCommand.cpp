// orvane insert: puts stdin into the focused window of the X11 desktop with one of the program's
// insertion methods; on a Wayland session, types into Wayland's windows through the compositor.
#include "async/Cancellation.h"
#include "async/Promise.h"
#include "async/Spawn.h"
#include "async/Task.h"
#include "async/ThreadPool.h"
#include "cli/Arguments.h"
#include "cli/ClipboardHandOff.h"
#include "cli/Command.h"
#include "cli/StandardInput.h"
#include "cli/WaylandTyping.h"
#include "cli/X11Desktop.h"
#include "insertion/ClipboardTextInsertion.h"
#include "insertion/PasteKeyRules.h"
#include "insertion/UnicodeKeyboardTextInsertion.h"
#include "platform/atspi/AtspiAccessibility.h"
#include "platform/ime/DBusInputMethodSwitch.h"
#include "platform/posix/PlistUserDefaults.h"
#include "platform/qt/QtPasteboard.h"
#include "platform/qt/TerminationSignals.h"
#include "platform/wayland/WaylandKeyboardEventPoster.h"
#include "platform/x11/X11InputTrust.h"
#include "platform/x11/X11KeyboardEventPoster.h"
#include "platform/x11/X11Workspace.h"
#include "platform/x11/XTestTypist.h"

#include <QGuiApplication>

#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

namespace orvane::cli {

namespace {

// Waits for the insertion, then until the typist has sent everything and the windows have
// handled it (so that its borrowed keys can be given back without changing a character still on
// its way), then ends the event loop. The insertion's error, if any, goes to `failure`.
async::Task<void> settleAfter(async::TaskHandle<void> insertion, platform::XTestTypist* typist,
                              std::exception_ptr* failure)
{
    try {
        co_await insertion.result();
    } catch (...) {
        *failure = std::current_exception();
    }
    // Everything posted is queued with the typist by now.
    const async::Promise<void> settled;
    typist->whenSettled([settled] { settled.resolve(); });
    co_await settled.value();
    QCoreApplication::quit();
}

// Inserts `text` with the chosen method on the X11 desktop; the command's exit code. After a
// paste, the clipboard is served on (`handOff`) while this process owns it.
int insert(const std::string& text, bool pastes, ClipboardHandOff* handOff)
{
    // Connects first, so that a missing display is an error here rather than in Qt's start-up.
    const platform::X11Workspace workspace;
    // The X11 adapters need Qt on the xcb platform, also in a Wayland session (XWayland's windows).
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("xcb"));
    int argc = 1;
    char name[] = "orvane";
    char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    X11Desktop desktop;
    platform::XTestTypist typist(desktop.display, desktop.keymap, desktop.watcher, desktop.injected, desktop.executor);
    platform::X11KeyboardEventPoster poster(typist, desktop.keymap, desktop.executor);
    platform::AtspiAccessibility accessibility(workspace, platform::isX11InputTrusted());
    async::ThreadPool background(1);
    std::unique_ptr<platform::QtPasteboard> pasteboard;
    std::unique_ptr<speech::TextInsertionMethod> insertion;
    std::optional<platform::DBusInputMethodSwitch> inputMethod;
    if (pastes) {
        pasteboard = std::make_unique<platform::QtPasteboard>();
        const auto defaults = std::make_shared<platform::PlistUserDefaults>(platform::standardUserDefaultsPath());
        insertion = std::make_unique<insertion::ClipboardTextInsertion>(
            *pasteboard, poster, accessibility, desktop.executor, background,
            [defaults] { return insertion::loadPasteKeyRules(*defaults); });
    } else {
        inputMethod.emplace(platform::InputMethodLocations::fromEnvironment());
        insertion = std::make_unique<insertion::UnicodeKeyboardTextInsertion>(accessibility, poster, workspace,
                                                                             background, &*inputMethod);
    }

    std::exception_ptr failure;
    const auto inserting = async::spawn(desktop.executor, insertion->insert(text));
    // A signal stops the typing where it is (or the wait before the clipboard is put back); what
    // was typed stays, the rest is dropped.
    const platform::TerminationSignals stopOnSignals([inserting] { inserting.cancel(); });
    const auto settling = async::spawn(desktop.executor, settleAfter(inserting, &typist, &failure));
    QGuiApplication::exec();

    int code = exitSuccess;
    if (async::isCancellation(failure)) {
        std::cerr << "orvane insert: interrupted\n";
        code = exitFailure;
    } else if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            std::cerr << "orvane insert: " << e.what() << '\n';
            code = exitFailure;
        }
    }
    if (handOff && pasteboard) {
        handOff->report(code);
        ClipboardHandOff::serveWhileOwned(*pasteboard);
    }
    return code;
}

// Whether an XWayland window is in front: X11 types into those.
bool isX11WindowInFront()
{
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') return false;
    try {
        return platform::X11Workspace().frontmostApplicationProcessIdentifier().has_value();
    } catch (const std::system_error&) {
        return false;
    }
}

int run(std::span<const std::string> args)
{
    Arguments arguments(args);
    const auto method = arguments.requiredOption("method");
    arguments.finish();
    const bool pastes = method == insertion::ClipboardTextInsertion::identifierValue;
    if (!pastes && method != insertion::UnicodeKeyboardTextInsertion::identifierValue) {
        throw UsageError("--method is unicode-keyboard-events or clipboard-command-v, not \"" + method + "\"");
    }
    const std::string text = readStandardInputText();

    preventSessionBusAutolaunch();
    if (!pastes && !isX11WindowInFront()) {
        if (const auto keyboard = waylandKeyboard()) return typeOnWayland(text, *keyboard);
    }
    // Pasting leaves the clipboard to be served after the command returns.
    std::optional<ClipboardHandOff> handOff;
    if (pastes) {
        handOff.emplace();
        if (const auto code = handOff->waitInParent()) return *code;
        if (!isX11WindowInFront()) {
            if (const auto code = pasteOnWayland(text, *handOff)) return *code;
        }
    }
    return insert(text, pastes, handOff ? &*handOff : nullptr);
}

} // namespace

extern const Command insertCommand{
    "insert",
    "orvane insert --method unicode-keyboard-events|clipboard-command-v\n"
    "                              inserts stdin (UTF-8, exactly) into the focused window: typed, or pasted\n"
    "                              and the clipboard put back (served in the background until another\n"
    "                              program owns the clipboard); on a Wayland session whose compositor\n"
    "                              offers a virtual keyboard, typed into Wayland's windows through it, or\n"
    "                              pasted through its clipboard where it offers data-control as well",
    run,
};

} // namespace orvane::cli
