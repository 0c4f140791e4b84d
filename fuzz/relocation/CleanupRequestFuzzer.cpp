// Feeds arbitrary argument lists to the reader of the cleanup flags: the input is split at NUL
// bytes into arguments. Whatever it reads must be something relaunchArguments can write back.
#include "relocation/MoveCleanupRequest.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> arguments(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            arguments.emplace_back();
        else
            arguments.back() += static_cast<char>(data[i]);
    }
    const auto request = orvane::relocation::parseCleanupRequest(arguments);
    if (request.trashSourceURL
        && std::filesystem::path(orvane::relocation::lastPathComponent(*request.trashSourceURL)).extension() != ".app")
        std::abort();

    std::vector<std::string> again{"program"};
    for (auto& argument : orvane::relocation::relaunchArguments(request)) again.push_back(std::move(argument));
    if (orvane::relocation::parseCleanupRequest(again) != request) std::abort();
    return 0;
}
