/*
 * Finds installed copies of the application in the system and user Applications folders. In each
 * folder it probes at most two bundle paths: the computed target name and the fixed name. Only
 * bundles whose identifier matches are kept, each with its parsed version. newestInstalledCopy
 * keeps only versions strictly above the current one and picks a single copy by a total ordering.
 */
#include "relocation/InstalledCopy.h"

#include "relocation/Bundle.h"

#include <algorithm>
#include <string>

namespace orvane::relocation {

std::vector<InstalledCopy> installedCopies(const std::filesystem::path& folder, const std::filesystem::path& candidate,
                                           std::string_view identifier)
{
    std::vector<std::filesystem::path> places{candidate};
    const std::filesystem::path fixed = folder / fixedBundleName;
    // The two paths are compared as text, so a targetName of "Orvane.app" probes only one place.
    // Two spellings of the same path would both be probed.
    if (fixed.string() != candidate.string()) places.push_back(fixed);

    std::vector<InstalledCopy> copies;
    for (const auto& place : places) {
        const auto bundle = Bundle::at(place);
        if (bundle && bundle->identifier() == identifier) copies.push_back({place, bundleVersion(*bundle)});
    }
    return copies;
}

std::optional<InstalledCopy> newestInstalledCopy(const std::filesystem::path& systemApplicationsURL,
                                                 const std::filesystem::path& userApplicationsURL,
                                                 std::string_view targetName, std::string_view identifier,
                                                 std::int64_t currentVersion)
{
    std::vector<InstalledCopy> newer;
    for (const auto& folder : {systemApplicationsURL, userApplicationsURL}) {
        for (auto& copy : installedCopies(folder, folder / targetName, identifier)) {
            // The version must be strictly greater, so a copy at the running version is never
            // returned. Because the current version is at least 0, a copy whose version could not
            // be parsed (0) never qualifies.
            if (copy.version > currentVersion) newer.push_back(std::move(copy));
        }
    }
    if (newer.empty()) return std::nullopt;

    const std::string systemPrefix = systemApplicationsURL.string();
    const auto comesFirst = [&](const InstalledCopy& a, const InstalledCopy& b) {
        if (a.version != b.version) return a.version > b.version;
        // Whether a copy is in the system folder is decided by a text prefix test on its path, not
        // by comparing resolved paths.
        const bool aInSystem = a.url.string().starts_with(systemPrefix);
        const bool bInSystem = b.url.string().starts_with(systemPrefix);
        if (aInSystem != bInSystem) return aInSystem;
        return a.url.string() < b.url.string();
    };
    // With comesFirst as the ordering, min_element returns the top-ranked copy. For example, if
    // copies at version 5 exist in both the user and the system folder, the system one is
    // returned.
    return *std::min_element(newer.begin(), newer.end(), comesFirst);
}

} // namespace orvane::relocation
