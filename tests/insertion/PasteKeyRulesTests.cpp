/*
 * Checks the paste-key rules that map a window class to the key used for pasting. It covers the
 * built-in list and loadPasteKeyRules, which reads user records from the insertion.pasteKeys
 * default and puts the valid ones before the built-ins. A record is kept only with a non-empty
 * string windowClass and a known key name. Bad records are dropped one by one, and a stored value
 * that is not an array gives the built-ins alone.
 */
#include "insertion/PasteKeyRules.h"
#include "platform/still/InMemoryUserDefaults.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace orvane::insertion {
namespace {

using platform::PasteKey;
using platform::PasteKeyRule;
using Dictionary = base::PropertyValue::Dictionary;
using Array = base::PropertyValue::Array;

TEST(PasteKeyRules, TerminalsPasteWithTheirOwnKeys)
{
    const auto& rules = builtInPasteKeyRules();
    // Returns the key of the first rule matching the exact class name, or controlV when none
    // matches, so a terminal missing from the built-ins fails its check.
    const auto keyOf = [&](const std::string& windowClass) {
        for (const auto& rule : rules)
            if (rule.windowClass == windowClass) return rule.key;
        return PasteKey::controlV;
    };
    for (const char* terminal : {"gnome-terminal-server", "konsole", "xfce4-terminal", "tilix", "terminator", "lxterminal",
                                 "mate-terminal", "alacritty", "kitty", "org.wezfurlong.wezterm"})
        EXPECT_EQ(keyOf(terminal), PasteKey::controlShiftV) << terminal;
    EXPECT_EQ(keyOf("xterm"), PasteKey::type);
    EXPECT_EQ(keyOf("urxvt"), PasteKey::type);
}

TEST(PasteKeyRules, TheUsersRecordsComeFirstAndAnInvalidOneIsSkippedAlone)
{
    platform::InMemoryUserDefaults defaults;
    EXPECT_EQ(loadPasteKeyRules(defaults), builtInPasteKeyRules()) << "nothing stored";

    const auto record = [](base::PropertyValue windowClass, base::PropertyValue key) {
        return base::PropertyValue(Dictionary{{"windowClass", std::move(windowClass)}, {"key", std::move(key)}});
    };
    // Of these nine entries, five are dropped: the empty class, the unknown key middle-click, the
    // integer class, the bare string and the record without a key. The other four keep their
    // order.
    defaults.set("insertion.pasteKeys",
                 Array{record("XTerm", "shift-insert"), record("Emacs", "control-v"), record("", "type"),
                       record("Foot", "middle-click"), record(std::int64_t{3}, "type"), "kitty",
                       Dictionary{{"windowClass", "Kitty"}}, record("Zutty", "type"),
                       record("St", "control-shift-v")});
    std::vector<PasteKeyRule> expected{{"XTerm", PasteKey::shiftInsert},
                                       {"Emacs", PasteKey::controlV},
                                       {"Zutty", PasteKey::type},
                                       {"St", PasteKey::controlShiftV}};
    // The built-ins follow the user's rules unchanged.
    expected.insert(expected.end(), builtInPasteKeyRules().begin(), builtInPasteKeyRules().end());
    EXPECT_EQ(loadPasteKeyRules(defaults), expected);

    // Storing a plain string instead of an array discards every user record.
    defaults.set("insertion.pasteKeys", "control-v");
    EXPECT_EQ(loadPasteKeyRules(defaults), builtInPasteKeyRules()) << "not an array";
}

} // namespace
} // namespace orvane::insertion
