// Feeds arbitrary bytes to the reader of the stored shortcut, as the settings file's data holds
// them. What reads as a shortcut is what the store gives back (anything else gives the default
// shortcut), and written as JSON it reads back as itself, in the same bytes the second time.
#include "FuzzInvariant.h"
#include "hotkey/InputShortcutStorage.h"
#include "platform/still/InMemoryUserDefaults.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace orvane;

using orvane::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto shortcut = hotkey::shortcutFromJson(text);

    platform::InMemoryUserDefaults defaults(
        {{std::string(hotkey::inputShortcutDefaultsKey), base::PropertyValue::Data(data, data + size)}});
    check(hotkey::loadStoredShortcut(defaults) == shortcut.value_or(hotkey::InputShortcut::defaultShortcut),
          "the store reads another shortcut than the JSON holds");
    if (!shortcut) return 0;

    const std::string json = hotkey::shortcutJson(*shortcut);
    const auto again = hotkey::shortcutFromJson(json);
    check(again == shortcut, "a shortcut written as JSON reads back as another");
    check(hotkey::shortcutJson(*again) == json, "a shortcut read back is written in other bytes");
    return 0;
}
