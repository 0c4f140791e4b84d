// orvane screenshot: one of the application's views in a fixed state, drawn offscreen into a PNG
// file, for the documentation and for review.
#include "cli/Arguments.h"
#include "cli/Command.h"
#include "cli/ShellScreenshots.h"
#include "cli/ViewScreenshots.h"
#include "platform/json/JsonStringTables.h"
#include "platform/posix/ResourcesDirectory.h"
#include "ui/SymbolIcon.h"

#include <QApplication>
#include <QByteArray>
#include <QImage>
#include <QString>
#include <QtGlobal>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace orvane::cli {

namespace {

// The settings, filler and onboarding views first, then the shell's.
std::vector<std::string> viewNames()
{
    std::vector<std::string> names = ViewScreenshot::names();
    for (const auto name : shellScreenshotNames()) names.emplace_back(name);
    return names;
}

// The offscreen platform notes every window-manager request it has nothing for (raising a
// window, size hints), and Qt notes a missing runtime folder that drawing does not need: neither
// says anything about the picture, so they are left out of the command's diagnostics.
void printMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && (message.startsWith(QLatin1String("This plugin does not support")) ||
                                 message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"))))
        return;
    std::cerr << qFormatLogMessage(type, context, message).toStdString() << '\n';
}

QImage render(const std::string& view, const std::shared_ptr<const platform::StringTables>& strings)
{
    if (auto shell = renderShellScreenshot(view, strings)) return *shell;
    return renderViewScreenshot(view, strings);
}

std::string listOfNames()
{
    std::string list;
    for (const auto& name : viewNames()) {
        if (!list.empty()) list += ", ";
        list += name;
    }
    return list;
}

int run(std::span<const std::string> args)
{
    Arguments arguments(args, {"list"});
    if (arguments.flag("list")) {
        arguments.finish();
        for (const auto& name : viewNames()) std::cout << name << '\n';
        return exitSuccess;
    }
    const std::string view = arguments.requiredOption("view");
    const std::string out = arguments.requiredOption("out");
    const std::string locale = arguments.option("locale").value_or("en");
    arguments.finish();
    if (locale != "en" && locale != "ja") throw UsageError("--locale is en or ja, not \"" + locale + "\"");
    bool known = false;
    for (const auto& name : viewNames()) known = known || name == view;
    if (!known) throw UsageError("no view \"" + view + "\"; the views are " + listOfNames());

    // Drawn into memory: no display is needed and nothing reaches the screen.
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    qInstallMessageHandler(printMessage);
    int argc = 1;
    char name[] = "orvane";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    ui::SymbolIcon::setResourcesDirectory(platform::resourcesDirectory());
    const auto strings =
        std::make_shared<const platform::JsonStringTables>(platform::resourcesDirectory() / "strings", locale);

    if (!render(view, strings).save(QString::fromStdString(out), "PNG")) {
        std::cerr << "orvane screenshot: cannot write " << out << '\n';
        return exitFailure;
    }
    return exitSuccess;
}

} // namespace

extern const Command screenshotCommand{
    "screenshot",
    "orvane screenshot --view NAME --out FILE.png [--locale en|ja]\n"
    "                              draws a view in a fixed state offscreen into a PNG file\n"
    "orvane screenshot --list      the names of the views, one per line",
    run,
};

} // namespace orvane::cli
