#pragma once

#include <string>
#include <vector>

namespace orvane::testing {

// One list of the calls that several fakes received, in the order they came, for tests about
// the order of calls across collaborators ("history: text" before "insert: text"). Fakes add to
// it when they are given one.
struct EventLog {
    std::vector<std::string> events;

    void add(std::string event) { events.push_back(std::move(event)); }
};

} // namespace orvane::testing
