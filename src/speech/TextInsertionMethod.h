#pragma once

#include "async/Task.h"

#include <string>

namespace orvane::speech {

// A technique that puts text into whatever has the keyboard focus in the frontmost application.
class TextInsertionMethod {
public:
    virtual ~TextInsertionMethod() = default;
    TextInsertionMethod(const TextInsertionMethod&) = delete;
    TextInsertionMethod& operator=(const TextInsertionMethod&) = delete;

    // A stable name of the technique ("clipboard-command-v", ...).
    [[nodiscard]] virtual std::string identifier() const = 0;

    // Inserts `text`; fails as a rule with a TextInsertionError. Called from tasks on the main
    // thread, one call at a time (each awaited before the next); implementations do their work
    // on a background executor while the caller is suspended.
    virtual async::Task<void> insert(std::string text) = 0;

protected:
    TextInsertionMethod() = default;
};

} // namespace orvane::speech
