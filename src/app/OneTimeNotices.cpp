/*
 * Keeps one boolean user default per notice id, read by `wasShown` and set once by `claim`.
 */
#include "app/OneTimeNotices.h"

namespace orvane::app {

// For id "welcome" this gives "notice.welcome.shown".
std::string OneTimeNotices::shownKey(std::string_view id)
{
    return "notice." + std::string(id) + ".shown";
}

bool OneTimeNotices::wasShown(std::string_view id) const
{
    return defaults_.boolean(shownKey(id));
}

bool OneTimeNotices::claim(std::string_view id)
{
    if (wasShown(id)) return false;
    defaults_.set(shownKey(id), true);
    return true;
}

} // namespace orvane::app
