#pragma once

#include <functional>
#include <thread>

namespace orvane::cli {

// Watches standard input on a thread of its own and calls `pressed` once, on that thread, when
// a line ends (the user pressed Enter) or, with `endOfInputCounts`, when the input ends. The
// input it reads is consumed.
class EnterKeyWatcher {
public:
    // Throws std::system_error when the thread's wake-up pipe cannot be made.
    EnterKeyWatcher(bool endOfInputCounts, std::function<void()> pressed);
    // Stops watching; `pressed` is not called any more once this returns.
    ~EnterKeyWatcher();
    EnterKeyWatcher(const EnterKeyWatcher&) = delete;
    EnterKeyWatcher& operator=(const EnterKeyWatcher&) = delete;

private:
    void watch(bool endOfInputCounts, const std::function<void()>& pressed) const;

    int wake_[2] = {-1, -1};
    std::thread thread_;
};

} // namespace orvane::cli
