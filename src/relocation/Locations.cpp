/*
 * Compares filesystem locations as normalised, link-resolved path strings and splits them into
 * components. From these it decides volume membership, translocation, and whether a bundle already
 * sits in an Applications folder. Every check passes both sides through resolvedPath before
 * comparing, so different spellings, symbolic links and trailing slashes do not change the answer.
 */
#include "relocation/Locations.h"

#include <algorithm>
#include <vector>

namespace orvane::relocation {

namespace {

std::vector<std::string> pieces(std::string_view path)
{
    std::vector<std::string> result;
    std::size_t start = 0;
    // Using "<=" takes the last piece after the final slash. Empty pieces from leading, doubled or
    // trailing slashes are dropped, so "/a//b/" gives {"a", "b"}.
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (end > start) result.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

std::string withoutTrailingSlashes(std::string text)
{
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

bool isSameOrInside(const std::string& path, const std::string& folder)
{
    // The '/' check after the prefix stops "/Applications-old" from counting as inside
    // "/Applications".
    return path == folder || (path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/');
}

} // namespace

std::string resolvedPath(const std::filesystem::path& url)
{
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(url, error);
    // If making the path absolute fails, the path is used as given.
    if (error) absolute = url;
    // Standardised first, as a URL is: "link/.." is the folder holding the link, not the link
    // target's parent.
    const std::filesystem::path standardised = absolute.lexically_normal();
    std::filesystem::path resolved = std::filesystem::weakly_canonical(standardised, error);
    // If resolution fails, the standardised path is used unresolved.
    if (error) resolved = standardised;
    return withoutTrailingSlashes(resolved.string());
}

std::string lastPathComponent(const std::filesystem::path& url)
{
    const std::vector<std::string> all = pieces(url.string());
    return all.empty() ? std::string() : all.back();
}

std::optional<std::filesystem::path> volumeRoot(const std::filesystem::path& url, const std::filesystem::path& volumesURL)
{
    const std::vector<std::string> path = pieces(resolvedPath(url));
    const std::vector<std::string> volumes = pieces(resolvedPath(volumesURL));
    // The path needs at least one component below the volumes folder. For example,
    // {"Volumes","Disk","Orvane.app"} against {"Volumes"} gives volumesURL/"Disk". The result is
    // built on volumesURL as passed, not on its resolved form.
    if (path.size() <= volumes.size() || !std::equal(volumes.begin(), volumes.end(), path.begin())) return std::nullopt;
    return volumesURL / path[volumes.size()];
}

bool isTranslocated(const std::filesystem::path& url)
{
    const std::vector<std::string> path = pieces(resolvedPath(url));
    // Only whole components match, so a folder merely containing the marker text in its name does
    // not count.
    return std::find(path.begin(), path.end(), translocationComponent) != path.end();
}

bool shouldOfferMove(const std::filesystem::path& bundleURL, const std::filesystem::path& homeDirectoryURL,
                     const std::filesystem::path& systemApplicationsURL)
{
    const std::string bundle = resolvedPath(bundleURL);
    return !isSameOrInside(bundle, resolvedPath(systemApplicationsURL))
        && !isSameOrInside(bundle, resolvedPath(homeDirectoryURL / userApplicationsFolderName));
}

} // namespace orvane::relocation
