/*
 * Builds the two insertion methods of a dictation on the X11 desktop, the clipboard paste and
 * Unicode typing, each wrapped so that what actually went in is reported to the DictationEvents.
 * Qt's application, the X11 keyboard adapters and the Qt clipboard live on a GuiThread, whose
 * constructor blocks until they exist or rethrows why they could not be made. Streaming sessions
 * note the window in front when they start, check it is still in front, and hand held-back text to
 * the clipboard on the GUI thread. finish waits for typed keys to settle, reports the exit code,
 * then serves the clipboard.
 */
#include "cli/DesktopInsertion.h"

#include "cli/X11Desktop.h"
#include "insertion/ClipboardTextInsertion.h"
#include "insertion/UnicodeKeyboardTextInsertion.h"
#include "pipeline/FrontmostInsertionTarget.h"
#include "pipeline/StreamingInputSession.h"
#include "platform/qt/QtPasteboard.h"
#include "platform/x11/X11InputTrust.h"
#include "platform/x11/X11KeyboardEventPoster.h"
#include "platform/x11/XTestTypist.h"

#include <QGuiApplication>

#include <functional>
#include <future>
#include <optional>
#include <thread>

namespace orvane::cli {

namespace {

// An insertion method that prints each text its inner method inserted.
class ReportedInsertion final : public speech::TextInsertionMethod {
public:
    // Takes ownership of `inner`. `events` is shared so reports stay possible for as long as this
    // method lives.
    ReportedInsertion(std::unique_ptr<speech::TextInsertionMethod> inner, std::shared_ptr<DictationEvents> events)
        : inner_(std::move(inner)), events_(std::move(events))
    {
    }

    [[nodiscard]] std::string identifier() const override { return inner_->identifier(); }

    // Reports only after the inner insertion completes; if it throws, the exception passes through
    // and nothing is reported.
    async::Task<void> insert(std::string text) override
    {
        co_await inner_->insert(text);
        events_->insert(inner_->identifier(), text);
    }

    // Prints what went in, not what was asked for.
    async::Task<std::string> insertInto(std::string text, platform::KeyboardEventTarget target) override
    {
        // The inner method returns the part of `text` it could not type, treated here as the
        // text's tail.
        std::string untyped = co_await inner_->insertInto(text, target);
        // Cuts that tail off, e.g. text "hello world" (11) with untyped "world" (5) leaves "hello
        // ". std::min keeps an untyped answer longer than the text from underflowing the size; the
        // text then becomes empty.
        text.resize(text.size() - std::min(untyped.size(), text.size()));
        // Nothing typed means nothing reported.
        if (!text.empty()) events_->insert(inner_->identifier(), text);
        co_return untyped;
    }

private:
    const std::unique_ptr<speech::TextInsertionMethod> inner_;
    const std::shared_ptr<DictationEvents> events_;
};

} // namespace

// Qt's application with the keyboard adapters and the clipboard, on a thread of its own.
class DesktopInsertion::GuiThread {
public:
    // Member order matters: the typist is built from the desktop's fields and the poster from the
    // typist, so they are constructed in that order and destroyed in reverse.
    struct Adapters {
        X11Desktop desktop;
        platform::XTestTypist typist{desktop.display, desktop.keymap, desktop.watcher, desktop.injected,
                                     desktop.executor};
        platform::X11KeyboardEventPoster poster{typist, desktop.keymap, desktop.executor};
        platform::QtPasteboard pasteboard;
    };

    GuiThread()
    {
        std::promise<Adapters*> started;
        auto ready = started.get_future();
        // The promise moves into the thread. Its result is either a pointer to the adapters or the
        // exception their construction threw.
        thread_ = std::thread([started = std::move(started)]() mutable {
            // argc and argv must stay valid for the whole life of the QGuiApplication, which keeps
            // a reference to argc; they are declared before it in the same scope.
            int argc = 1;
            char name[] = "orvane";
            char* argv[] = {name, nullptr};
            const QGuiApplication application(argc, argv);
            // Held in an optional, and declared after the application, so the adapters are built
            // only once Qt's application exists and are destroyed before it when exec returns.
            std::optional<Adapters> adapters;
            try {
                adapters.emplace();
            } catch (...) {
                // Construction failed, for example with no usable X display. The exception goes to
                // the waiting constructor and the thread ends without running an event loop.
                started.set_exception(std::current_exception());
                return;
            }
            // The pointer refers to this thread's stack and stays valid until exec returns, which
            // happens only in the destructor.
            started.set_value(&*adapters);
            QGuiApplication::exec();
        });
        try {
            // Blocks until the thread has its adapters, or rethrows their failure.
            adapters_ = ready.get();
        } catch (...) {
            // The thread has already returned; it is joined so that the joinable std::thread is
            // not destroyed, which would call std::terminate.
            thread_.join();
            throw;
        }
    }

    ~GuiThread()
    {
        // Posted through the desktop's executor so that quit runs on the GUI thread. exec then
        // returns, the adapters are destroyed there, and join waits for that.
        adapters_->desktop.executor.post([] { QCoreApplication::quit(); });
        thread_.join();
    }

    GuiThread(const GuiThread&) = delete;
    GuiThread& operator=(const GuiThread&) = delete;

    [[nodiscard]] Adapters& adapters() { return *adapters_; }
    [[nodiscard]] async::Executor& executor() { return adapters_->desktop.executor; }

    // Runs `work` on the GUI thread, which calls the function it is given when it is done; waits
    // for that.
    void runAndWait(const std::function<void(std::function<void()> done)>& work)
    {
        std::promise<void> finished;
        auto over = finished.get_future();
        // Capturing by reference is sound only because this function waits below. `work` must call
        // `done` exactly once: never calling it blocks forever, and a second call makes set_value
        // throw.
        executor().post([&] { work([&finished] { finished.set_value(); }); });
        over.wait();
    }

private:
    std::thread thread_;
    Adapters* adapters_ = nullptr;
};

// workspace_ and windowList_ are declared earlier in the header, so they exist before
// accessibility_ receives workspace_. gui_ is declared after inputMethod_, and pasting_ and
// typing_ after gui_, so the insertion methods that refer into the GUI thread's adapters are
// destroyed before the thread ends.
DesktopInsertion::DesktopInsertion(std::shared_ptr<DictationEvents> events, async::Executor& background,
                                   insertion::ClipboardTextInsertion::PasteKeyRules pasteKeyRules)
    : events_(std::move(events)),
      accessibility_(std::make_unique<platform::AtspiAccessibility>(workspace_, platform::isX11InputTrusted())),
      inputMethod_(std::make_unique<platform::DBusInputMethodSwitch>(platform::InputMethodLocations::fromEnvironment())),
      gui_(std::make_unique<GuiThread>())
{
    // The adapters belong to the GUI thread. The clipboard method gets that thread's executor to
    // touch them there, and both methods do their other work on `background`.
    auto& adapters = gui_->adapters();
    pasting_ = std::make_shared<ReportedInsertion>(
        std::make_unique<insertion::ClipboardTextInsertion>(adapters.pasteboard, adapters.poster, *accessibility_,
                                                            gui_->executor(), background, std::move(pasteKeyRules)),
        events_);
    typing_ = std::make_shared<ReportedInsertion>(
        std::make_unique<insertion::UnicodeKeyboardTextInsertion>(*accessibility_, adapters.poster, workspace_,
                                                                  background, inputMethod_.get()),
        events_);
}

DesktopInsertion::~DesktopInsertion() = default;

pipeline::StreamingSessionFactory DesktopInsertion::streamingSessions(async::Executor& mainExecutor)
{
    pipeline::StreamingSessionFactory sessions;
    // The target check runs on the dictation's executor, because the workspace and the window list
    // answer from any thread.
    sessions.withTargetCheck = pipeline::StreamingInputSession::withTargetCheck(mainExecutor);
    // The standard session's rules, with the clipboard written on the GUI thread.
    sessions.forFrontmostApplication = [this, &mainExecutor](std::shared_ptr<speech::TextInsertionMethod> method,
                                                             pipeline::TranscriptPostProcessor postProcessor)
        -> std::shared_ptr<pipeline::StreamingSession> {
        // The target is fixed once, when the session is created.
        const auto target = pipeline::FrontmostInsertionTarget::current(workspace_, windowList_);
        auto targetIsCurrent = [this, target] {
            // With no window in front at the start, the target is never current.
            return target && pipeline::FrontmostInsertionTarget::current(workspace_, windowList_) == target;
        };
        // The event is reported at once on the caller's thread. The clipboard is written later on
        // the GUI thread from a copy of the text, so the caller's string may go away meanwhile.
        auto copyToClipboard = [this](const std::string& text) {
            events_->pasteboard(text);
            gui_->executor().post([this, text] {
                auto& pasteboard = gui_->adapters().pasteboard;
                pasteboard.clearContents();
                pasteboard.setString(text);
            });
        };
        return pipeline::StreamingInputSession::create(std::move(method), std::move(postProcessor),
                                                       std::move(targetIsCurrent), std::move(copyToClipboard),
                                                       mainExecutor, target);
    };
    return sessions;
}

void DesktopInsertion::finish(ClipboardHandOff& handOff, int exitCode)
{
    // Waits until every typed key has reached its window before the exit code is reported.
    gui_->runAndWait([this](std::function<void()> done) { gui_->adapters().typist.whenSettled(std::move(done)); });
    handOff.report(exitCode);
    gui_->runAndWait([this](std::function<void()> done) {
        // Blocks the GUI thread for as long as this process owns the clipboard, so other programs
        // can still paste its text. `done` releases finish only afterwards.
        ClipboardHandOff::serveWhileOwned(gui_->adapters().pasteboard);
        done();
    });
}

} // namespace orvane::cli
