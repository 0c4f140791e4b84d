// Feeds arbitrary bytes to the history file's decoder. Whatever decodes must survive a write and
// a read unchanged, and a second write must give the same bytes, so that a loaded history is
// saved as it was loaded.
#include "history/InputHistoryCodec.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace orvane::history;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto decoded = decodeInputHistory(input);
    if (!decoded) return 0;
    const auto encoded = encodeInputHistory(*decoded);
    const auto again = decodeInputHistory(encoded);
    if (!again || *again != *decoded) std::abort();
    if (encodeInputHistory(*again) != encoded) std::abort();
    return 0;
}
