#include "platform/qt/QtLocalKeyboardMonitors.h"

#include "platform/KeyboardEvent.h"
#include "platform/x11/X11KeyCodes.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QObject>

#include <optional>
#include <vector>

namespace orvane::platform {

namespace {

class LocalMonitor final : public EventMonitor {
public:
    explicit LocalMonitor(std::function<void()> remove) : remove_(std::move(remove)) {}
    ~LocalMonitor() override { remove_(); }

private:
    std::function<void()> remove_;
};

} // namespace

class QtLocalKeyboardMonitors::Filter final : public QObject {
public:
    Filter(InjectedKeyRegistry& injected, FlagsSource flags, const async::Executor& clock)
        : injected_(injected.openStream(InjectedKeyRegistry::Coverage::someInjections)),
          flags_(std::move(flags)),
          clock_(clock)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

    std::unique_ptr<EventMonitor> add(std::uint64_t eventMask, EventMonitorFactory::LocalHandler handler)
    {
        auto entry = std::make_shared<Entry>(Entry{eventMask, std::move(handler), true});
        entries_->push_back(entry);
        return std::make_unique<LocalMonitor>([list = std::weak_ptr<List>(entries_), entry] {
            entry->active = false;
            if (const auto locked = list.lock()) std::erase(*locked, entry);
        });
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const auto type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride) {
            return QObject::eventFilter(watched, event);
        }
        const auto* key = static_cast<const QKeyEvent*>(event);
        // Events Qt made up itself carry no key of the keyboard.
        if (key->nativeScanCode() == 0 || entries_->empty()) return false;

        // A key event reaches the filter again for each widget it is offered to on its way up, and a
        // press comes first as a shortcut override: the monitors see each key event once.
        const Identity identity{type != QEvent::KeyRelease, key->timestamp(), key->nativeScanCode(), key->isAutoRepeat()};
        if (!last_ || !(last_->identity == identity)) last_ = Decision{identity, !offer(*key, identity.isPress)};
        if (!last_->withheld) return false;
        // Accepting the override keeps the press from triggering a shortcut; the press follows and
        // is withheld.
        if (type == QEvent::ShortcutOverride) event->accept();
        return true;
    }

private:
    struct Entry {
        std::uint64_t eventMask;
        EventMonitorFactory::LocalHandler handler;
        bool active;
    };
    using List = std::vector<std::shared_ptr<Entry>>;
    struct Identity {
        bool isPress;
        quint64 timestamp;
        quint32 scanCode;
        bool isAutoRepeat;
        friend bool operator==(const Identity&, const Identity&) = default;
    };
    struct Decision {
        Identity identity;
        bool withheld;
    };

    // Hands the event to the monitors in order; false when one of them withheld it.
    bool offer(const QKeyEvent& key, bool isPress)
    {
        const unsigned keycode = key.nativeScanCode();
        const std::uint16_t code = virtualKeyCode(keycode);
        KeyboardEvent translated;
        translated.type = isModifierKey(code) ? KeyboardEventType::flagsChanged
                         : isPress            ? KeyboardEventType::keyDown
                                              : KeyboardEventType::keyUp;
        translated.keyCode = code;
        translated.modifierFlags = flags_(keycode, isPress, static_cast<unsigned long>(key.timestamp()));
        translated.isRepeat = key.isAutoRepeat();
        translated.sourceUserData = injected_->claim(keycode, isPress, clock_.now()).value_or(0);

        std::optional<KeyboardEvent> current = translated;
        const List snapshot = *entries_;
        for (const auto& entry : snapshot) {
            if (!entry->active || !(entry->eventMask & eventMaskBit(current->type))) continue;
            current = entry->handler(*current);
            if (!current) return false;
        }
        return true;
    }

    std::unique_ptr<InjectedKeyRegistry::Stream> injected_;
    FlagsSource flags_;
    const async::Executor& clock_;
    std::shared_ptr<List> entries_ = std::make_shared<List>();
    std::optional<Decision> last_;
};

QtLocalKeyboardMonitors::QtLocalKeyboardMonitors(InjectedKeyRegistry& injected, FlagsSource flags,
                                                 const async::Executor& clock)
    : filter_(std::make_unique<Filter>(injected, std::move(flags), clock))
{
}

QtLocalKeyboardMonitors::~QtLocalKeyboardMonitors() = default;

std::unique_ptr<EventMonitor> QtLocalKeyboardMonitors::add(std::uint64_t eventMask,
                                                           EventMonitorFactory::LocalHandler handler)
{
    return filter_->add(eventMask, std::move(handler));
}

} // namespace orvane::platform
