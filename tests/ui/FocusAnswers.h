#pragma once

#include "ui/FocusScreen.h"

#include <functional>
#include <memory>
#include <vector>

namespace orvane::ui {

// Where the user works, as a LocateFocus that answers when the test says, or at once.
class FocusAnswers {
public:
    // Requests answer at once, with an empty location (the primary screen), until the test says
    // otherwise.
    bool answersAtOnce = true;

    [[nodiscard]] LocateFocus locate()
    {
        return [this](std::function<void(const platform::FocusLocation&)> answer) {
            if (answersAtOnce) {
                answer({});
                return async::Subscription();
            }
            auto request = std::make_shared<Request>(Request{std::move(answer), true});
            requests_.push_back(request);
            return async::Subscription([request] { request->wanted = false; });
        };
    }

    // A LocateFocus that always answers at once with an empty location.
    [[nodiscard]] static LocateFocus atOnce()
    {
        return [](const std::function<void(const platform::FocusLocation&)>& answer) {
            answer({});
            return async::Subscription();
        };
    }

    [[nodiscard]] std::size_t requestCount() const noexcept { return requests_.size(); }
    // The last request has not been ended.
    [[nodiscard]] bool lastIsWanted() const { return !requests_.empty() && requests_.back()->wanted; }
    // Answers the last request with an empty location, if it is still wanted.
    void answerLast()
    {
        if (lastIsWanted()) requests_.back()->answer({});
    }

private:
    struct Request {
        std::function<void(const platform::FocusLocation&)> answer;
        bool wanted;
    };
    std::vector<std::shared_ptr<Request>> requests_;
};

} // namespace orvane::ui
