#include "app/OnboardingTryItInsertion.h"

#include <stdexcept>

namespace orvane::app {

OnboardingTryItInsertion::OnboardingTryItInsertion(AppendText appendText) : appendText_(std::move(appendText))
{
    if (!appendText_) throw std::invalid_argument("OnboardingTryItInsertion needs an append action");
}

async::Task<void> OnboardingTryItInsertion::insert(std::string text)
{
    // A copy keeps the action alive while it runs, whatever happens to this method meanwhile.
    auto append = appendText_;
    try {
        co_await append(std::move(text));
    } catch (...) {
        // Appending to the try-out field is best effort: a dictation never fails because of it.
    }
}

} // namespace orvane::app
