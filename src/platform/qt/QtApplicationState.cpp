#include "platform/qt/QtApplicationState.h"

#include <QGuiApplication>

namespace orvane::platform {

QtApplicationState::QtApplicationState(const ApplicationState& windowSystem) : windowSystem_(windowSystem) {}

bool QtApplicationState::isActive() const
{
    // A command-line run has no QGuiApplication and no windows of its own.
    const bool qtActive = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr
                       && QGuiApplication::applicationState() == Qt::ApplicationActive;
    return qtActive || windowSystem_.isActive();
}

} // namespace orvane::platform
