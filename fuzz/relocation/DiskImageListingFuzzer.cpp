// Feeds arbitrary bytes to the reader of the disk-image utility's property-list listing.
#include "relocation/DiskImages.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    (void)orvane::relocation::diskImageMountPoints(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
