/*
 * Keeps the address and model in plain fields. setAddress refuses any address listed in `refused`:
 * it returns that address's problem and leaves the stored address unchanged. Every checkStatus
 * increments `checks` and returns `status`.
 */
#pragma once

#include "platform/SpeechServerSetup.h"

#include <map>
#include <optional>
#include <string>

namespace orvane::testing {

// A speech server setup that keeps its values in memory, refuses the addresses the test names,
// and answers every check with `status`, counting them.
class FakeSpeechServerSetup final : public platform::SpeechServerSetup {
public:
    std::string storedAddress = "ws://127.0.0.1:2700";
    std::string storedModel;
    bool onThisMachine = true;
    // The transparent comparator lets setAddress look up a string_view without first building a
    // std::string.
    std::map<std::string, platform::SpeechServerAddressProblem, std::less<>> refused;
    platform::SpeechServerStatus status = platform::SpeechServerStatus::connected;
    int checks = 0;

    [[nodiscard]] std::string address() const override { return storedAddress; }
    [[nodiscard]] std::string model() const override { return storedModel; }
    // Fixed value that does not depend on setModel or `storedModel`.
    [[nodiscard]] std::string defaultModel() const override { return "whisper-1"; }
    [[nodiscard]] bool isOnThisMachine() const override { return onThisMachine; }
    std::optional<platform::SpeechServerAddressProblem> setAddress(std::string_view address) override
    {
        if (const auto found = refused.find(address); found != refused.end()) return found->second;
        // Reached only for addresses not in `refused`; an accepted address replaces the stored
        // one.
        storedAddress = address;
        return std::nullopt;
    }
    void setModel(std::string_view model) override { storedModel = model; }
    async::Task<platform::SpeechServerStatus> checkStatus() override
    {
        ++checks;
        co_return status;
    }
};

} // namespace orvane::testing
