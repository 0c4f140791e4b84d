#pragma once

#include "async/ManualExecutor.h"
#include "async/Spawn.h"
#include "base/PropertyListCodec.h"
#include "base/PropertyValue.h"
#include "support/Files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

// Bundles, tools and task helpers shared by the relocation tests.
namespace orvane::relocation::fixtures {

using orvane::testing::readFile;
using orvane::testing::writeFile;

// A bundle folder with an Info.plist holding the given values, and one more file inside so that
// a copy can be checked.
inline void writeBundle(const std::filesystem::path& url, const std::optional<std::string>& identifier,
                        const std::optional<base::PropertyValue>& version = std::nullopt,
                        const std::optional<std::string>& name = std::nullopt)
{
    base::PropertyValue::Dictionary info;
    if (identifier) info.emplace("CFBundleIdentifier", *identifier);
    if (version) info.emplace("CFBundleVersion", *version);
    if (name) info.emplace("CFBundleName", *name);
    writeFile(url / "Contents" / "Info.plist", base::xmlPropertyList(info));
    writeFile(url / "Contents" / "MacOS" / "Orvane", "binary of " + url.filename().string());
}

// An executable shell script.
inline void writeTool(const std::filesystem::path& file, std::string_view body)
{
    writeFile(file, "#!/bin/sh\n" + std::string(body) + "\n");
    std::filesystem::permissions(file, std::filesystem::perms::owner_all);
}

// Runs `task` on `executor` until nothing is left to do now, and gives its result (or throws).
template <typename T>
T runNow(async::ManualExecutor& executor, async::Task<T> task)
{
    auto handle = async::spawn(executor, std::move(task));
    executor.runUntilIdle();
    if (!handle.isDone()) throw std::logic_error("the task is still waiting");
    return handle.get();
}

// The error code that `task` fails with; an empty code when it succeeds.
template <typename T>
std::error_code failureOf(async::ManualExecutor& executor, async::Task<T> task)
{
    try {
        runNow(executor, std::move(task));
    } catch (const std::system_error& error) {
        return error.code();
    }
    return {};
}

} // namespace orvane::relocation::fixtures
