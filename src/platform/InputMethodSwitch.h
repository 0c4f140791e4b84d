#pragma once

#include <memory>

namespace orvane::platform {

// A stretch of typing during which the input method lets keys through as they are; ending it
// (destroying it) puts the input method back as the user had it.
class DirectInputHold {
public:
    virtual ~DirectInputHold() = default;

protected:
    DirectInputHold() = default;
    DirectInputHold(const DirectInputHold&) = delete;
    DirectInputHold& operator=(const DirectInputHold&) = delete;
};

// The input method that stands between the keyboard and the focused application (IBus, fcitx5
// and the like): one that composes (a Japanese one in hiragana) turns typed keys into other
// text, so typing a text as keys asks it to let them through for the length of the text.
//
// Blocking, briefly (each answer is waited for a bounded time); one thread at a time, and a hold
// ends on the thread that took it.
class InputMethodSwitch {
public:
    virtual ~InputMethodSwitch() = default;

    // Switches an input method that composes in the focused input context to direct input until
    // the hold ends; nullptr when keys already reach the application as they are (no input
    // method, or one in direct input) or the input method cannot be switched: nothing was
    // changed then. Starts nothing: an input method that is not running stays so.
    [[nodiscard]] virtual std::unique_ptr<DirectInputHold> holdDirectInput() = 0;

protected:
    InputMethodSwitch() = default;
    InputMethodSwitch(const InputMethodSwitch&) = delete;
    InputMethodSwitch& operator=(const InputMethodSwitch&) = delete;
};

} // namespace orvane::platform
