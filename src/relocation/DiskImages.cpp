/*
 * Decides whether a folder is the mount point of an attached disk image. It runs the disk-image
 * utility's "info -plist" listing, parses it, and compares each mount point's resolved path with
 * the folder's. Parsing is kept apart in diskImageMountPoints so the listing can be walked without
 * running anything. Both lookup helpers return null whenever a step is not a dictionary, the key
 * is missing, or the value is of another kind.
 */
#include "relocation/DiskImages.h"

#include "base/PropertyListCodec.h"
#include "relocation/RunProcess.h"

#include <algorithm>

namespace orvane::relocation {

namespace {

using base::PropertyValue;

const PropertyValue::Array* arrayIn(const PropertyValue& value, std::string_view key)
{
    const auto* dictionary = value.get<PropertyValue::Dictionary>();
    if (dictionary == nullptr) return nullptr;
    const auto entry = dictionary->find(key);
    return entry == dictionary->end() ? nullptr : entry->second.get<PropertyValue::Array>();
}

const std::string* textIn(const PropertyValue& value, std::string_view key)
{
    const auto* dictionary = value.get<PropertyValue::Dictionary>();
    if (dictionary == nullptr) return nullptr;
    const auto entry = dictionary->find(key);
    return entry == dictionary->end() ? nullptr : entry->second.get<std::string>();
}

} // namespace

std::vector<std::string> diskImageMountPoints(std::string_view propertyList)
{
    std::vector<std::string> mountPoints;
    const auto root = base::parsePropertyList(propertyList);
    if (!root) return mountPoints;
    const auto* images = arrayIn(*root, "images");
    if (images == nullptr) return mountPoints;
    for (const auto& image : *images) {
        // An image without a "system-entities" array is skipped. An entity without a text
        // "mount-point" contributes nothing, and the other entities are still read.
        const auto* entities = arrayIn(image, "system-entities");
        if (entities == nullptr) continue;
        for (const auto& entity : *entities) {
            if (const auto* mountPoint = textIn(entity, "mount-point")) mountPoints.push_back(*mountPoint);
        }
    }
    return mountPoints;
}

bool isDiskImageMount(const std::filesystem::path& folderURL, const RelocationEnvironment& environment)
{
    std::string listing;
    // Only standard output is used here. Any std::exception thrown by runProcess makes the answer
    // false.
    try {
        listing = runProcess(environment.processRunner, environment.temporaryDirectory,
                             environment.tools.diskImageUtility, {"info", "-plist"})
                      .standardOutput;
    } catch (const std::exception&) {
        return false;
    }
    // Both sides go through resolvedPath, so "/Volumes/Disk/" and "/Volumes/Disk", or a link to
    // the mount point, still compare equal.
    const std::string folder = resolvedPath(folderURL);
    const auto mountPoints = diskImageMountPoints(listing);
    return std::any_of(mountPoints.begin(), mountPoints.end(),
                       [&](const std::string& mountPoint) { return resolvedPath(mountPoint) == folder; });
}

} // namespace orvane::relocation
