#pragma once

#include "async/Executor.h"
#include "cli/ClipboardHandOff.h"
#include "cli/DictationEvents.h"
#include "insertion/ClipboardTextInsertion.h"
#include "pipeline/StreamingSessionFactory.h"
#include "platform/atspi/AtspiAccessibility.h"
#include "platform/ime/DBusInputMethodSwitch.h"
#include "platform/x11/X11WindowList.h"
#include "platform/x11/X11Workspace.h"
#include "speech/TextInsertionMethod.h"

#include <memory>

namespace orvane::cli {

// The insertion of `orvane dictate --insert desktop`: the application's own two insertion
// methods and streaming sessions on the X11 desktop, with each successful insertion (and the
// text a streaming session holds back for the clipboard) also printed as an event.
//
// Qt's clipboard and the keyboard adapters live on a GUI thread of their own, which this object
// starts and ends; the dictation stays on the command's run loop, and the methods hop to the GUI
// thread for the clipboard and the keys. The window list and the workspace answer from any
// thread, so the streaming session's target checks run on the run loop.
class DesktopInsertion {
public:
    // Starts the GUI thread with its adapters. Throws std::system_error when there is no usable
    // X display. The insertions' work runs on `background`; both it and `events` must outlive
    // this object. The paste keys are read at every paste.
    DesktopInsertion(std::shared_ptr<DictationEvents> events, async::Executor& background,
                     insertion::ClipboardTextInsertion::PasteKeyRules pasteKeyRules);
    ~DesktopInsertion();
    DesktopInsertion(const DesktopInsertion&) = delete;
    DesktopInsertion& operator=(const DesktopInsertion&) = delete;

    // Batch timing's method (clipboard-command-v) and streaming timing's (unicode-keyboard-events).
    [[nodiscard]] std::shared_ptr<speech::TextInsertionMethod> pasting() const { return pasting_; }
    [[nodiscard]] std::shared_ptr<speech::TextInsertionMethod> typing() const { return typing_; }

    // Sessions on `mainExecutor` (the dictation's), typing into the window in front at their
    // start and copying what they hold back to the clipboard.
    [[nodiscard]] pipeline::StreamingSessionFactory streamingSessions(async::Executor& mainExecutor);

    // Once the dictation is over: waits until the typed keys have reached their windows, reports
    // `exitCode` through `handOff` and serves the clipboard for as long as this process owns it.
    void finish(ClipboardHandOff& handOff, int exitCode);

private:
    class GuiThread;

    std::shared_ptr<DictationEvents> events_;
    platform::X11Workspace workspace_;
    platform::X11WindowList windowList_;
    std::unique_ptr<platform::AtspiAccessibility> accessibility_;
    std::unique_ptr<platform::DBusInputMethodSwitch> inputMethod_;
    std::unique_ptr<GuiThread> gui_;
    std::shared_ptr<speech::TextInsertionMethod> pasting_;
    std::shared_ptr<speech::TextInsertionMethod> typing_;
};

} // namespace orvane::cli
