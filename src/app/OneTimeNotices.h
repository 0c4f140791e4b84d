#pragma once

#include "platform/UserDefaults.h"

#include <string>
#include <string_view>

namespace orvane::app {

// A notice the user sees once: its identifier, which names its record, and the keys of its title
// and message in the string tables.
struct OneTimeNotice {
    std::string id;
    std::string titleKey;
    std::string messageKey;

    friend bool operator==(const OneTimeNotice&, const OneTimeNotice&) = default;
};

// Which one-time notices the user has been shown, recorded in the user defaults under
// "notice.<id>.shown" (a boolean, read as the user defaults read one; absent is not shown), so that a notice
// shown once stays shown across launches and another notice has a record of its own.
//
// Main thread only.
class OneTimeNotices {
public:
    explicit OneTimeNotices(platform::UserDefaults& defaults) : defaults_(defaults) {}

    // The user-defaults key of the notice `id`.
    [[nodiscard]] static std::string shownKey(std::string_view id);

    [[nodiscard]] bool wasShown(std::string_view id) const;

    // Records `id` as shown; true when it had not been, and the caller shows it now.
    bool claim(std::string_view id);

private:
    platform::UserDefaults& defaults_;
};

} // namespace orvane::app
