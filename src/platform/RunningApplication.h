#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace orvane::platform {

// A process identifier as the system gives it.
using ProcessIdentifier = std::int32_t;

// One running application as the workspace sees it. The object stays valid after the process
// has ended; it then reports itself terminated. Main thread only.
class RunningApplication {
public:
    virtual ~RunningApplication() = default;

    [[nodiscard]] virtual ProcessIdentifier processIdentifier() const = 0;
    // The location of the application's bundle; none for a process that has no bundle.
    [[nodiscard]] virtual std::optional<std::filesystem::path> bundleURL() const = 0;
    // True once the process has ended.
    [[nodiscard]] virtual bool isTerminated() const = 0;

    // Asks the application to quit as if the user had chosen to (it may save, ask or refuse).
    // False when the request could not be delivered.
    virtual bool terminate() = 0;
    // Ends the process without asking. False when the request could not be delivered.
    virtual bool forceTerminate() = 0;

protected:
    RunningApplication() = default;
    RunningApplication(const RunningApplication&) = default;
    RunningApplication& operator=(const RunningApplication&) = default;
};

} // namespace orvane::platform
