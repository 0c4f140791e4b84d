#pragma once

#include "speech/TextInsertionMethod.h"

#include <functional>
#include <string>

namespace orvane::app {

// Dictation into the onboarding window's own try-out field: the application model supplies
// `appendText`, which adds the text to the field while direct typing is active and drops it
// otherwise. Inserting never fails.
class OnboardingTryItInsertion final : public speech::TextInsertionMethod {
public:
    using AppendText = std::function<async::Task<void>(std::string text)>;

    static constexpr const char* identifierValue = "onboarding-try-it-direct";

    explicit OnboardingTryItInsertion(AppendText appendText);

    [[nodiscard]] std::string identifier() const override { return identifierValue; }
    async::Task<void> insert(std::string text) override;

private:
    AppendText appendText_;
};

} // namespace orvane::app
