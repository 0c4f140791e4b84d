/*
 * Reads and writes the stored dictation shortcut from the command line. run takes the first
 * positional word as the action: "show" loads the shortcut from the standard user defaults plist
 * and prints its display text, then its JSON; "set" parses a JSON positional, stores it and
 * synchronizes the defaults to disk. A missing or unknown action, missing JSON or JSON that is not
 * a shortcut ends in UsageError.
 */
#include "cli/Arguments.h"
#include "cli/Command.h"
#include "hotkey/InputShortcutStorage.h"
#include "platform/json/JsonStringTables.h"
#include "platform/posix/LocaleEnvironment.h"
#include "platform/posix/PlistUserDefaults.h"
#include "platform/posix/ResourcesDirectory.h"

#include <iostream>

namespace orvane::cli {

namespace {

int show(Arguments& arguments)
{
    // The arguments are finished before the defaults or string tables are touched.
    arguments.finish();
    const platform::PlistUserDefaults defaults(platform::standardUserDefaultsPath());
    const auto shortcut = hotkey::loadStoredShortcut(defaults);
    // The display text follows the environment's language; this command has no locale option.
    const platform::JsonStringTables strings(platform::resourcesDirectory() / "strings",
                                             platform::languageFromEnvironment());
    std::cout << shortcut.displayText(strings) << '\n' << hotkey::shortcutJson(shortcut) << '\n';
    return exitSuccess;
}

int set(Arguments& arguments)
{
    // The JSON is the positional after the action word.
    const auto json = arguments.positional();
    if (!json) throw UsageError("set needs the shortcut as JSON");
    arguments.finish();
    const auto shortcut = hotkey::shortcutFromJson(*json);
    if (!shortcut) {
        throw UsageError(R"(not a shortcut; expected {"keyCode":0-65535,"modifiersRawValue":integer,"isModifierOnly":true|false})");
    }
    platform::PlistUserDefaults defaults(platform::standardUserDefaultsPath());
    hotkey::storeShortcut(defaults, *shortcut);
    // A write failure is reported with the file's path and returns exitFailure rather than
    // throwing, since the arguments themselves were fine.
    if (const auto error = defaults.synchronize()) {
        std::cerr << "orvane shortcut: cannot write " << defaults.path().string() << ": " << error.message() << '\n';
        return exitFailure;
    }
    return exitSuccess;
}

int run(std::span<const std::string> args)
{
    Arguments arguments(args);
    const auto action = arguments.positional();
    if (action == "show") return show(arguments);
    if (action == "set") return set(arguments);
    // With no action at all, both comparisons above are false and the short question is thrown.
    throw UsageError(action ? "unknown action \"" + *action + "\" (show or set)" : "show or set?");
}

} // namespace

extern const Command shortcutCommand{
    "shortcut",
    "orvane shortcut show          the stored dictation shortcut: its display text, then its JSON\n"
    "orvane shortcut set JSON      store the shortcut "
    R"({"keyCode":…,"modifiersRawValue":…,"isModifierOnly":…})",
    run,
};

} // namespace orvane::cli
