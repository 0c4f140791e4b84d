/*
 * Mirrors the login item into a published flag: construction and every setEnabled end in refresh,
 * which publishes what the item reports.
 */
#include "app/StartAtLoginSetting.h"

#include <utility>

namespace orvane::app {

StartAtLoginSetting::StartAtLoginSetting(platform::LoginItem& item) : item_(item)
{
    refresh();
}

async::Subscription StartAtLoginSetting::observeIsEnabled(std::function<void(const bool&)> observer)
{
    return isEnabled_.observe(std::move(observer));
}

void StartAtLoginSetting::refresh()
{
    isEnabled_.set(item_.isEnabled());
}

std::error_code StartAtLoginSetting::setEnabled(bool enabled)
{
    // Reads back even after a failed change, so observers see the item's real state.
    const std::error_code error = item_.setEnabled(enabled);
    refresh();
    return error;
}

} // namespace orvane::app
