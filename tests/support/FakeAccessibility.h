#pragma once

#include "platform/Accessibility.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::testing {

// The accessibility service as the test sets it up: whether the process is trusted, whether an
// element has the focus, and whether that element accepts selected-text changes. Records every
// text the focused element was given, accepted or not.
class FakeAccessibility final : public platform::Accessibility {
public:
    bool trusted = true;
    bool hasFocusedElement = true;
    bool focusedElementAcceptsText = false;
    // What the element answers when it is not simply "accepted" or "refused" as above, e.g. an
    // answer that came too late (the text counts as accepted or not by focusedElementAcceptsText).
    std::optional<platform::TextChangeOutcome> focusedElementAnswer;
    // Called at the start of every operation, e.g. to check where it is made.
    std::function<void()> onAccess;

    [[nodiscard]] bool isProcessTrusted() const override
    {
        if (onAccess) onAccess();
        ++trustQueries_;
        return trusted;
    }

    [[nodiscard]] std::unique_ptr<platform::AccessibilityElement> focusedElement() override
    {
        if (onAccess) onAccess();
        ++focusQueries_;
        if (!hasFocusedElement) return nullptr;
        return std::make_unique<Element>(*this);
    }

    [[nodiscard]] int trustQueries() const noexcept { return trustQueries_; }
    [[nodiscard]] int focusQueries() const noexcept { return focusQueries_; }
    // Every text given to a focused element, in order.
    [[nodiscard]] const std::vector<std::string>& selectedTextWrites() const noexcept { return writes_; }
    // The texts a focused element accepted, in order.
    [[nodiscard]] const std::vector<std::string>& acceptedTexts() const noexcept { return accepted_; }

private:
    class Element final : public platform::AccessibilityElement {
    public:
        explicit Element(FakeAccessibility& service) : service_(service) {}
        platform::TextChangeOutcome setSelectedText(std::string_view text) override
        {
            if (service_.onAccess) service_.onAccess();
            service_.writes_.emplace_back(text);
            if (service_.focusedElementAcceptsText) service_.accepted_.emplace_back(text);
            return service_.focusedElementAnswer.value_or(service_.focusedElementAcceptsText
                                                              ? platform::TextChangeOutcome::accepted
                                                              : platform::TextChangeOutcome::refused);
        }

    private:
        FakeAccessibility& service_;
    };

    mutable int trustQueries_ = 0;
    int focusQueries_ = 0;
    std::vector<std::string> writes_;
    std::vector<std::string> accepted_;
};

} // namespace orvane::testing
