#pragma once

#include "platform/TranslocationLookup.h"

#include <string>

namespace orvane::platform {

// Asks the system's security library, loaded at run time, for the original location of a
// translocated bundle: the library is opened for each lookup, its function
// "SecTranslocateCreateOriginalPathForURL" called with the bundle's file URL (built and released
// with the Core Foundation functions the library brings along), and the library closed again.
// Where the library does not exist, as on Linux, there is no original location.
class DynamicTranslocationLookup final : public TranslocationLookup {
public:
    static constexpr const char* securityLibraryPath = "/System/Library/Frameworks/Security.framework/Security";

    explicit DynamicTranslocationLookup(std::string libraryPath = securityLibraryPath);

    [[nodiscard]] std::optional<std::filesystem::path> originalURL(const std::filesystem::path& url) const override;

private:
    std::string libraryPath_;
};

} // namespace orvane::platform
