#pragma once

#include "platform/ProcessRunner.h"
#include "platform/TranslocationLookup.h"
#include "relocation/Locations.h"

#include <filesystem>

namespace orvane::relocation {

// The programs relocation runs. The defaults are the system's; tests put substitutes in their
// place.
struct MoveToApplicationsTools {
    // Runs the move script as the user.
    std::filesystem::path shell{"/bin/sh"};
    // Runs the move script with administrator rights (the system asks for them).
    std::filesystem::path scriptRunner{"/usr/bin/osascript"};
    // Lists the attached disk images.
    std::filesystem::path diskImageUtility{"/usr/bin/hdiutil"};
    // Named inside the move script:
    std::filesystem::path copy{"/usr/bin/ditto"};
    std::filesystem::path extendedAttributes{"/usr/bin/xattr"};
    std::filesystem::path makeDirectory{"/bin/mkdir"};
    std::filesystem::path move{"/bin/mv"};
    std::filesystem::path remove{"/bin/rm"};
    std::filesystem::path changeOwner{"/usr/sbin/chown"};
};

// The platform services, folders and programs that relocation works with. The services must
// outlive everything that holds the environment.
struct RelocationEnvironment {
    platform::ProcessRunner& processRunner;
    const platform::TranslocationLookup& translocation;
    // Where removable volumes and disk images are mounted.
    std::filesystem::path volumesURL{volumesFolder};
    // Where the output of a tool run is kept while it runs; empty for the system's temporary folder.
    std::filesystem::path temporaryDirectory{};
    MoveToApplicationsTools tools{};
};

} // namespace orvane::relocation
