// orvane screenshot: one of the application's views in a fixed state, drawn offscreen into a PNG
// file, for the documentation and for review.
#include "cli/Arguments.h"
#include "cli/Command.h"
#include "platform/JsonStringTables.h"
#include "platform/linux/ResourcesDirectory.h"
#include "ui/ShellScreenshots.h"

#include <QApplication>
#include <QByteArray>
#include <QImage>
#include <QString>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace orvane::cli {

namespace {

std::vector<std::string_view> viewNames()
{
    return ui::shellScreenshotNames();
}

std::string listOfNames()
{
    std::string list;
    for (const auto name : viewNames()) {
        if (!list.empty()) list += ", ";
        list += name;
    }
    return list;
}

int run(std::span<const std::string> args)
{
    Arguments arguments(args);
    const std::string view = arguments.requiredOption("view");
    const std::string out = arguments.requiredOption("out");
    const std::string locale = arguments.option("locale").value_or("en");
    arguments.finish();
    if (locale != "en" && locale != "ja") throw UsageError("--locale is en or ja, not \"" + locale + "\"");
    bool known = false;
    for (const auto name : viewNames()) known = known || name == view;
    if (!known) throw UsageError("no view \"" + view + "\"; the views are " + listOfNames());

    // Drawn into memory: no display is needed and nothing reaches the screen.
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    int argc = 1;
    char name[] = "orvane";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    const auto strings =
        std::make_shared<const platform::JsonStringTables>(platform::resourcesDirectory() / "strings", locale);

    const auto image = ui::renderShellScreenshot(view, strings);
    if (!image) throw UsageError("no view \"" + view + "\"");
    if (!image->save(QString::fromStdString(out), "PNG")) {
        std::cerr << "orvane screenshot: cannot write " << out << '\n';
        return exitFailure;
    }
    return exitSuccess;
}

} // namespace

extern const Command screenshotCommand{
    "screenshot",
    "orvane screenshot --view NAME --out FILE.png [--locale en|ja]\n"
    "                              draws a view in a fixed state offscreen into a PNG file",
    run,
};

} // namespace orvane::cli
