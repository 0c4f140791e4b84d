/*
 * Finds where a translocated app bundle really lives. It either asks the system for the original
 * location or searches the mounted volumes for a single bundle with the same file name and
 * identifier. Both functions check the bundle identifier, so a same-named bundle from another app
 * never matches.
 */
#include "relocation/Translocation.h"

#include "relocation/Bundle.h"

namespace orvane::relocation {

std::optional<std::filesystem::path> untranslocatedBundleURL(const std::filesystem::path& source,
                                                             std::string_view identifier,
                                                             const RelocationEnvironment& environment)
{
    if (!isTranslocated(source)) return source;
    auto original = environment.translocation.originalURL(source);
    // The reported original must name a bundle ending in ".app"; anything else yields none before
    // the identifier is checked.
    if (!original || std::filesystem::path(lastPathComponent(*original)).extension() != ".app") return std::nullopt;
    return hasBundleIdentifier(*original, identifier) ? original : std::nullopt;
}

std::optional<std::filesystem::path> mountedVolume(const std::filesystem::path& source, std::string_view identifier,
                                                   const RelocationEnvironment& environment)
{
    if (!isTranslocated(source)) return std::nullopt;
    const std::string bundleName = lastPathComponent(source);
    std::error_code error;
    std::filesystem::directory_iterator entries(environment.volumesURL, error);
    if (error) return std::nullopt;
    std::optional<std::filesystem::path> match;
    for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const std::filesystem::path volume = entries->path();
        // Hidden volume entries, those whose names begin with a dot, are never searched.
        if (volume.filename().string().starts_with('.')) continue;
        if (!hasBundleIdentifier(volume / bundleName, identifier)) continue;
        // A second match makes the answer ambiguous; for example, two mounted images both holding
        // a matching "Foo.app" give none.
        if (match) return std::nullopt;
        match = volume;
    }
    // A listing that fails partway gives none rather than a match from a partial search.
    if (error) return std::nullopt;
    return match;
}

} // namespace orvane::relocation
