#include "ui/HostWindow.h"

#include "ui/Localized.h"

#include <QCloseEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QMargins>
#include <QRect>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <utility>

namespace orvane::ui {

namespace {

// The window manager's frame around the content before the window has been shown (then Qt
// knows the real one): a title bar and thin borders, as most window managers draw them.
const QMargins assumedFrameMargins(4, 32, 4, 4);

} // namespace

class HostWindow::Frame final : public QWidget {
public:
    Frame(HostWindow& owner, bool isClosable) : owner_(owner), isClosable_(isClosable) {}

    // Set while HostWindow::close runs.
    bool closingOnRequest = false;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        // A window without a close button refuses every other close request (the window
        // manager's keyboard shortcut or menu); `close` itself always closes.
        if (!isClosable_ && !closingOnRequest) {
            event->ignore();
            return;
        }
        owner_.willClose();
        event->accept();
    }

    void changeEvent(QEvent* event) override
    {
        if (event->type() == QEvent::ActivationChange) owner_.activationChanged(isActiveWindow());
        QWidget::changeEvent(event);
    }

    bool event(QEvent* event) override
    {
        const bool handled = QWidget::event(event);
        if (event->type() == QEvent::LayoutRequest) owner_.fit();
        return handled;
    }

    void hideEvent(QHideEvent* event) override
    {
        owner_.activationChanged(false);
        QWidget::hideEvent(event);
    }

private:
    HostWindow& owner_;
    bool isClosable_;
};

HostWindow::HostWindow(const platform::WindowDescription& description, std::unique_ptr<QWidget> view,
                       LocateFocus locateFocus)
    : frame_(std::make_unique<Frame>(*this, description.isClosable))
    , view_(view.get())
    , contentWidth_(static_cast<int>(std::lround(description.contentWidth)))
    , contentHeight_(static_cast<int>(std::lround(description.contentHeight)))
    , locateFocus_(std::move(locateFocus))
{
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (description.isClosable) flags |= Qt::WindowCloseButtonHint;
    if (description.isMiniaturizable) flags |= Qt::WindowMinimizeButtonHint;
    frame_->setWindowFlags(flags);
    // The window manager draws the title bar, so a hidden title cannot be left out of it; the
    // title stays for the window switcher and the accessibility tree.
    frame_->setWindowTitle(toQString(description.title));
    frame_->setAccessibleName(toQString(description.title));
    auto* layout = new QVBoxLayout(frame_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(view.release());
    fit();
}

QRect HostWindow::availableArea() const
{
    const QScreen* screen = screen_ ? screen_.data() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QMargins HostWindow::frameMargins() const
{
    const QWindow* window = frame_->windowHandle();
    const QMargins known = window ? window->frameMargins() : QMargins();
    return known.isNull() ? assumedFrameMargins : known;
}

void HostWindow::fit()
{
    const QLayout* layout = frame_->layout();
    int height = contentHeight_;
    int width = contentWidth_;
    // Never larger than the screen can show with the frame around it, so that the title bar and
    // the bottom rows stay within reach; the views scroll what does not fit.
    if (const QRect area = availableArea(); !area.isEmpty()) {
        const QMargins margins = frameMargins();
        width = std::min(width, area.width() - margins.left() - margins.right());
    }
    if (layout) {
        const int needed = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width)
                                                       : layout->totalMinimumSize().height();
        height = std::max(height, needed);
    }
    if (const QRect area = availableArea(); !area.isEmpty()) {
        const QMargins margins = frameMargins();
        height = std::min(height, area.height() - margins.top() - margins.bottom());
    }
    if (frame_->minimumSize() != QSize(width, height) || frame_->maximumSize() != QSize(width, height))
        frame_->setFixedSize(width, height);
    // The real frame, known once shown, may be taller than the one assumed when it was placed.
    if (frame_->isVisible()) frame_->setGeometry(placedWithin(availableArea(), frame_->geometry()));
}

QRect HostWindow::placedWithin(const QRect& area, QRect content) const
{
    if (area.isEmpty()) return content;
    const QMargins margins = frameMargins();
    content.moveBottom(std::min(content.bottom(), area.bottom() - margins.bottom()));
    content.moveRight(std::min(content.right(), area.right() - margins.right()));
    content.moveTop(std::max(content.top(), area.top() + margins.top()));
    content.moveLeft(std::max(content.left(), area.left() + margins.left()));
    return content;
}

HostWindow::~HostWindow()
{
    // No observer hears of a window that is being destroyed.
    willClose_->clear();
    didBecomeKey_->clear();
    didResignKey_->clear();
    frame_.reset();
}

bool HostWindow::isKeyWindow() const
{
    return isKey_;
}

void HostWindow::show()
{
    if (frame_->isVisible()) {
        frame_->raise();
        frame_->activateWindow();
        return;
    }
    if (appearing_) return;
    appearing_ = true;
    focusRequest_ = locateFocus_([this](const platform::FocusLocation& focus) { placeOnScreenOf(focus); });
}

void HostWindow::placeOnScreenOf(const platform::FocusLocation& focus)
{
    QScreen* screen = screenOfFocus(focus);
    // A window that comes back to the screen it was on keeps its place there.
    const bool moves = !hasBeenShown_ || (screen && frame_->screen() != screen);
    screen_ = screen;
    hasBeenShown_ = true;
    // Screens differ in size: the cap is the new screen's.
    fit();
    if (const QRect area = availableArea(); moves && !area.isEmpty()) {
        // The content is centred; the window manager puts its frame around it, which must stay on
        // the screen, title bar first.
        QRect content(QPoint(), frame_->size());
        content.moveCenter(area.center());
        frame_->setGeometry(placedWithin(area, content));
    }
    if (!std::exchange(appearing_, false)) return;
    frame_->showNormal();
    frame_->raise();
    frame_->activateWindow();
}

void HostWindow::close()
{
    if (!frame_->isVisible()) {
        // Closing a window that is not on screen still tells the observers, as a window that is
        // ordered out would.
        willClose();
        return;
    }
    frame_->closingOnRequest = true;
    frame_->close();
    frame_->closingOnRequest = false;
}

void HostWindow::willClose()
{
    appearing_ = false;
    focusRequest_.reset();
    notify(willClose_);
}

void HostWindow::activationChanged(bool isActive)
{
    if (isActive == isKey_) return;
    isKey_ = isActive;
    notify(isActive ? didBecomeKey_ : didResignKey_);
}

QWidget& HostWindow::widget() const noexcept
{
    return *frame_;
}

async::Subscription HostWindow::observeWillClose(Observer observer)
{
    return add(willClose_, std::move(observer));
}

async::Subscription HostWindow::observeDidBecomeKey(Observer observer)
{
    return add(didBecomeKey_, std::move(observer));
}

async::Subscription HostWindow::observeDidResignKey(Observer observer)
{
    return add(didResignKey_, std::move(observer));
}

async::Subscription HostWindow::add(const std::shared_ptr<List>& list, Observer observer)
{
    auto entry = std::make_shared<Entry>(Entry{std::move(observer)});
    list->push_back(entry);
    return async::Subscription([weak = std::weak_ptr<List>(list), entry] {
        entry->active = false;
        if (const auto locked = weak.lock()) std::erase(*locked, entry);
    });
}

void HostWindow::notify(const std::shared_ptr<List>& list)
{
    // A snapshot: observers may subscribe, unsubscribe or close the window meanwhile; one that
    // unsubscribes is not called afterwards.
    const List snapshot = *list;
    for (const auto& entry : snapshot)
        if (entry->active) entry->observer();
}

} // namespace orvane::ui
