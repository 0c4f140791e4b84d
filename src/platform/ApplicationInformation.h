#pragma once

#include <optional>
#include <string>

namespace orvane::platform {

// What the application's packaging records about it: the name shown to the user and the version
// shown in the about window. Either may be missing (a bundle without the entry, a development
// build); readers then use a built-in fallback. Any thread.
class ApplicationInformation {
public:
    virtual ~ApplicationInformation() = default;

    // The display name; nullopt when none is recorded as text.
    [[nodiscard]] virtual std::optional<std::string> displayName() const = 0;
    // The user-visible version ("1.2.0"); nullopt when none is recorded as text.
    [[nodiscard]] virtual std::optional<std::string> versionString() const = 0;

protected:
    ApplicationInformation() = default;
    ApplicationInformation(const ApplicationInformation&) = default;
    ApplicationInformation& operator=(const ApplicationInformation&) = default;
};

} // namespace orvane::platform
