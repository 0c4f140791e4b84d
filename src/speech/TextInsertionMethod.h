#pragma once

#include "async/Task.h"
#include "platform/KeyboardEventPoster.h"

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

    // Inserts `text`; fails as a rule with a TextInsertionError. Returns once the text has
    // arrived (as far as the technique can tell). Called from tasks on the main thread, one call
    // at a time (each awaited before the next); implementations do their work on a background
    // executor while the caller is suspended.
    virtual async::Task<void> insert(std::string text) = 0;

    // Inserts `text` into the target's window only, for as long as that window keeps the
    // keyboard focus. Returns the end of `text` that did not go in because the window lost the
    // focus first, or because it is not known whether it went in (so that it is never inserted
    // twice): the caller keeps it for the user. Empty when all of it went in. A technique that
    // cannot tell where its text goes inserts as `insert` does.
    virtual async::Task<std::string> insertInto(std::string text, platform::KeyboardEventTarget /*target*/)
    {
        co_await insert(std::move(text));
        co_return std::string();
    }

protected:
    TextInsertionMethod() = default;
};

} // namespace orvane::speech
