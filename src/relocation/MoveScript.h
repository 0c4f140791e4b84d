#pragma once

#include "base/Uuid.h"
#include "relocation/RelocationEnvironment.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::relocation {

// The real user and group of this process: the owner of a copy installed with administrator
// rights.
struct UserIdentity {
    std::uint32_t userID = 0;
    std::uint32_t groupID = 0;
    friend bool operator==(const UserIdentity&, const UserIdentity&) = default;
};

// `text` between single quotes, each single quote in it written as '\'' , so that the shell
// reads it as one word, unchanged, whatever it holds.
[[nodiscard]] std::string shellQuoted(std::string_view text);

// The user's Trash folder in the home folder, where the script puts replaced copies.
inline constexpr std::string_view trashFolderName = ".Trash";

struct MoveScriptParameters {
    // The bundle whose contents are copied.
    std::filesystem::path copySource;
    // Where the new copy goes.
    std::filesystem::path target;
    // Installed copies to move to the Trash before the new copy takes its place, in order.
    std::vector<std::filesystem::path> replacedCopies;
    // The Applications folder that holds the target (created when missing).
    std::filesystem::path folder;
    std::filesystem::path homeDirectory;
    // Given (for a run with administrator rights): the new copy is given to this owner.
    std::optional<UserIdentity> changeOwner;
};

// The shell script that installs a copy: it copies into a hidden staging folder next to the
// target, moves the replaced copies to the Trash, then moves the staging folder to the target.
// Any failing step ends it with a non-zero status and removes the staging folder. Paths are
// quoted with shellQuoted. `newUuid` names the staging folder and each trashed copy.
[[nodiscard]] std::string makeMoveScript(const MoveScriptParameters& parameters, const MoveToApplicationsTools& tools,
                                         const std::function<base::Uuid()>& newUuid = base::Uuid::random);

// The script-runner program that runs its first argument as a shell script with administrator
// rights.
inline constexpr std::string_view privilegedRunProgram =
    "on run argv\n"
    "    do shell script (item 1 of argv) with administrator privileges\n"
    "end run";

} // namespace orvane::relocation
