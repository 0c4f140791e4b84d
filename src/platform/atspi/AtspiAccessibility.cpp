#include "platform/atspi/AtspiAccessibility.h"

#include "base/Unicode.h"
#include "platform/atspi/AccessibilityBus.h"

#include <atspi/atspi.h>
#include <glib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

namespace orvane::platform {

namespace {

constexpr const char* focusEvent = "object:state-changed:focused";

std::atomic<bool> instanceExists{false};

// Whether the toolkit counts text offsets and lengths in UTF-16 code units (Qt does, in the
// units of its strings); the others follow ATK: offsets in characters, lengths in bytes.
bool countsInUtf16(AtspiAccessible* element)
{
    // The toolkit is a property of the application, which some toolkits answer only at its root.
    GError* error = nullptr;
    AtspiAccessible* application = atspi_accessible_get_application(element, &error);
    if (error) g_error_free(error);
    if (!application) return false;
    error = nullptr;
    gchar* name = atspi_accessible_get_toolkit_name(application, &error);
    if (error) g_error_free(error);
    g_object_unref(application);
    const bool qt = name && g_ascii_strcasecmp(name, "Qt") == 0;
    g_free(name);
    return qt;
}

gint characterCount(const std::string& text)
{
    gint count = 0;
    for (const char byte : text) {
        if ((static_cast<unsigned char>(byte) & 0xC0U) != 0x80U) ++count;
    }
    return count;
}

// Takes the error of a libatspi call that changes text: nullopt when it succeeded. A call whose
// answer did not come in time (D-Bus names that NoReply, or a timeout) may still be carried out
// by the application.
std::optional<TextChangeOutcome> changeFailure(bool succeeded, GError*& error)
{
    if (!error) return succeeded ? std::nullopt : std::optional(TextChangeOutcome::refused);
    const std::string_view message(error->message ? error->message : "");
    const bool late = message.find("NoReply") != std::string_view::npos ||
                      message.find("Timeout") != std::string_view::npos ||
                      message.find("timed out") != std::string_view::npos;
    g_error_free(error);
    error = nullptr;
    return late ? TextChangeOutcome::unknown : TextChangeOutcome::refused;
}

// Takes the error of a libatspi call: true when there was one.
bool failed(GError*& error)
{
    if (!error) return false;
    g_error_free(error);
    error = nullptr;
    return true;
}

} // namespace

// The thread that runs libatspi: its own GLib main context, on which the accessibility bus's
// messages and focus events are handled and calls from other threads are run.
class AtspiAccessibility::Loop {
public:
    Loop() : context_(g_main_context_new()), mainLoop_(g_main_loop_new(context_, FALSE))
    {
        std::promise<void> started;
        auto ready = started.get_future();
        thread_ = std::thread([this, started = std::move(started)]() mutable { run(started); });
        ready.wait();
    }

    ~Loop()
    {
        g_main_loop_quit(mainLoop_);
        thread_.join();
        g_main_loop_unref(mainLoop_);
        // Calls still queued are dropped: their callers see them not taken up.
        g_main_context_unref(context_);
    }

    Loop(const Loop&) = delete;
    Loop& operator=(const Loop&) = delete;

    [[nodiscard]] bool isFollowingFocus() const { return following_; }

    // Runs `work` on the loop's thread and waits for it; false when the thread did not take it up
    // within handOverLimit (then it never runs).
    bool run(std::function<void()> work)
    {
        auto call = std::make_shared<Call>();
        call->work = std::move(work);
        attach(call);
        std::unique_lock lock(call->mutex);
        if (!call->changed.wait_for(lock, handOverLimit, [&] { return call->state != Call::waiting; })) {
            call->state = Call::dropped;
            return false;
        }
        call->changed.wait(lock, [&] { return call->state == Call::finished || call->state == Call::dropped; });
        return call->state == Call::finished;
    }

    // Runs `work` on the loop's thread some time later, without waiting.
    void post(std::function<void()> work)
    {
        auto call = std::make_shared<Call>();
        call->work = std::move(work);
        attach(call);
    }

    // The loop's thread: the element that has the focus, when it may take text (see the class).
    AtspiAccessible* focusedEditable(const Workspace& workspace) const
    {
        AtspiAccessible* element = focused_;
        if (!element) return nullptr;
        GError* error = nullptr;
        const guint process = atspi_accessible_get_process_id(element, &error);
        if (failed(error)) return nullptr;
        const auto front = workspace.frontmostApplicationProcessIdentifier();
        if (!front || static_cast<guint>(*front) != process) return nullptr;
        AtspiStateSet* states = atspi_accessible_get_state_set(element);
        const bool editable = states && atspi_state_set_contains(states, ATSPI_STATE_FOCUSED) &&
                              atspi_state_set_contains(states, ATSPI_STATE_EDITABLE);
        if (states) g_object_unref(states);
        if (!editable) return nullptr;
        AtspiEditableText* editableText = atspi_accessible_get_editable_text_iface(element);
        AtspiText* text = atspi_accessible_get_text_iface(element);
        const bool hasInterfaces = editableText && text;
        if (editableText) g_object_unref(editableText);
        if (text) g_object_unref(text);
        return hasInterfaces ? element : nullptr;
    }

private:
    struct Call {
        enum State { waiting, running, finished, dropped };
        std::function<void()> work;
        std::mutex mutex;
        std::condition_variable changed;
        State state = waiting;
    };

    void attach(const std::shared_ptr<Call>& call)
    {
        GSource* source = g_idle_source_new();
        g_source_set_callback(
            source,
            [](gpointer data) -> gboolean {
                Call& c = **static_cast<std::shared_ptr<Call>*>(data);
                {
                    const std::lock_guard lock(c.mutex);
                    if (c.state != Call::waiting) return G_SOURCE_REMOVE;
                    c.state = Call::running;
                }
                c.work();
                {
                    const std::lock_guard lock(c.mutex);
                    c.state = Call::finished;
                }
                c.changed.notify_all();
                return G_SOURCE_REMOVE;
            },
            new std::shared_ptr<Call>(call),
            [](gpointer data) {
                auto* held = static_cast<std::shared_ptr<Call>*>(data);
                {
                    const std::lock_guard lock((*held)->mutex);
                    if ((*held)->state == Call::waiting) (*held)->state = Call::dropped;
                }
                (*held)->changed.notify_all();
                delete held;
            });
        g_source_attach(source, context_);
        g_source_unref(source);
    }

    void run(std::promise<void>& started)
    {
        g_main_context_push_thread_default(context_);
        if (reachableAccessibilityBus(callLimit)) {
            // 1: an earlier instance in this process connected already; the connection is reused.
            const int status = atspi_init();
            if (status == 0 || status == 1) {
                atspi_set_main_context(context_);
                atspi_set_timeout(static_cast<gint>(callLimit.count()), -1);
                listener_ = atspi_event_listener_new(&Loop::handleFocusEvent, this, nullptr);
                GError* error = nullptr;
                following_ = atspi_event_listener_register(listener_, focusEvent, &error) && !failed(error);
            }
        }
        started.set_value();
        g_main_loop_run(mainLoop_);
        if (listener_) {
            atspi_event_listener_deregister(listener_, focusEvent, nullptr);
            g_object_unref(listener_);
        }
        if (focused_) g_object_unref(focused_);
        focused_ = nullptr;
        g_main_context_pop_thread_default(context_);
    }

    static void handleFocusEvent(AtspiEvent* event, void* data)
    {
        auto* loop = static_cast<Loop*>(data);
        if (event->source) {
            if (event->detail1 != 0) {
                if (loop->focused_) g_object_unref(loop->focused_);
                loop->focused_ = static_cast<AtspiAccessible*>(g_object_ref(event->source));
            } else if (event->source == loop->focused_) {
                g_object_unref(loop->focused_);
                loop->focused_ = nullptr;
            }
        }
        g_boxed_free(atspi_event_get_type(), event);
    }

    GMainContext* context_;
    GMainLoop* mainLoop_;
    std::thread thread_;
    // Written before `started` is set, read-only afterwards.
    bool following_ = false;
    // The loop's thread only.
    AtspiEventListener* listener_ = nullptr;
    AtspiAccessible* focused_ = nullptr;
};

namespace {

// A focused editable element, held on the accessibility thread.
class AtspiElement final : public AccessibilityElement {
public:
    AtspiElement(std::shared_ptr<AtspiAccessibility::Loop> loop, AtspiAccessible* element, bool utf16)
        : loop_(std::move(loop)), element_(element), utf16_(utf16)
    {
    }

    ~AtspiElement() override
    {
        loop_->post([element = element_] { g_object_unref(element); });
    }

    TextChangeOutcome setSelectedText(std::string_view text) override
    {
        auto outcome = TextChangeOutcome::refused;
        const std::string copy(text);
        // A call that the loop never took up changed nothing.
        if (!loop_->run([&] { outcome = replaceSelection(copy); })) return TextChangeOutcome::refused;
        return outcome;
    }

private:
    // The loop's thread.
    TextChangeOutcome replaceSelection(const std::string& text) const
    {
        AtspiText* textInterface = atspi_accessible_get_text_iface(element_);
        AtspiEditableText* editable = atspi_accessible_get_editable_text_iface(element_);
        const auto outcome = textInterface && editable ? replaceSelection(textInterface, editable, text)
                                                       : TextChangeOutcome::refused;
        if (textInterface) g_object_unref(textInterface);
        if (editable) g_object_unref(editable);
        return outcome;
    }

    TextChangeOutcome replaceSelection(AtspiText* textInterface, AtspiEditableText* editable,
                                       const std::string& text) const
    {
        GError* error = nullptr;
        gint position = 0;
        const gint selections = atspi_text_get_n_selections(textInterface, &error);
        if (failed(error)) return TextChangeOutcome::refused;
        if (selections > 0) {
            AtspiRange* range = atspi_text_get_selection(textInterface, 0, &error);
            if (failed(error) || !range) return TextChangeOutcome::refused;
            const gint start = std::min(range->start_offset, range->end_offset);
            const gint end = std::max(range->start_offset, range->end_offset);
            g_free(range);
            if (end > start) {
                const bool deleted = atspi_editable_text_delete_text(editable, start, end, &error);
                if (const auto outcome = changeFailure(deleted, error)) return *outcome;
            }
            position = start;
        } else {
            position = atspi_text_get_caret_offset(textInterface, &error);
            if (failed(error)) return TextChangeOutcome::refused;
            if (position < 0) {
                position = atspi_text_get_character_count(textInterface, &error);
                if (failed(error)) return TextChangeOutcome::refused;
            }
        }
        const auto length = static_cast<gint>(utf16_ ? base::utf16Length(text) : text.size());
        const bool inserted = atspi_editable_text_insert_text(editable, position, text.c_str(), length, &error);
        if (const auto outcome = changeFailure(inserted, error)) return *outcome;
        // Some fields leave the caret before text inserted at it; the next piece goes after.
        const gint advance = utf16_ ? static_cast<gint>(base::utf16Length(text)) : characterCount(text);
        (void)atspi_text_set_caret_offset(textInterface, position + advance, &error);
        (void)failed(error);
        return TextChangeOutcome::accepted;
    }

    std::shared_ptr<AtspiAccessibility::Loop> loop_;
    AtspiAccessible* element_;
    bool utf16_;
};

} // namespace

AtspiAccessibility::AtspiAccessibility(const Workspace& workspace, bool processTrusted)
    : workspace_(workspace), processTrusted_(processTrusted)
{
    if (instanceExists.exchange(true)) throw std::logic_error("libatspi serves one AtspiAccessibility per process");
    try {
        loop_ = std::make_shared<Loop>();
    } catch (...) {
        instanceExists = false;
        throw;
    }
}

AtspiAccessibility::~AtspiAccessibility()
{
    // Elements still held keep the loop until they are gone; the loop ends with the last of them.
    loop_.reset();
    instanceExists = false;
}

bool AtspiAccessibility::isFollowingFocus() const
{
    return loop_->isFollowingFocus();
}

std::unique_ptr<AccessibilityElement> AtspiAccessibility::focusedElement()
{
    if (!loop_->isFollowingFocus()) return nullptr;
    AtspiAccessible* element = nullptr;
    bool utf16 = false;
    const bool ran = loop_->run([&] {
        element = loop_->focusedEditable(workspace_);
        if (!element) return;
        g_object_ref(element);
        utf16 = countsInUtf16(element);
    });
    if (!ran || !element) return nullptr;
    return std::make_unique<AtspiElement>(loop_, element, utf16);
}

} // namespace orvane::platform
