#pragma once

#include <optional>
#include <string>

namespace orvane::testing {

// Sets (or, with nullopt, unsets) an environment variable and restores its former state when
// the object goes away. Only for tests that run no other threads meanwhile.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::string name, const std::optional<std::string>& value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    static void apply(const std::string& name, const std::optional<std::string>& value);

    std::string name_;
    std::optional<std::string> previous_;
};

} // namespace orvane::testing
