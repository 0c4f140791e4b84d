#pragma once

#include "platform/posix/ResourcesDirectory.h"
#include "ui/SymbolIcon.h"

#include <QApplication>
#include <QByteArray>

namespace orvane::ui {

// The one QApplication of the test binary, made on first use on the offscreen platform: the
// views are drawn into memory and no window ever reaches the user's screen.
inline QApplication& uiTestApplication()
{
    static int argc = 1;
    static char name[] = "ui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* application = [] {
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
        SymbolIcon::setResourcesDirectory(platform::resourcesDirectory());
        return new QApplication(argc, argv);
    }();
    return *application;
}

} // namespace orvane::ui
