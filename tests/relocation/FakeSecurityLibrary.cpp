// A stand-in for the system's security library, loaded at run time by the translocation lookup's
// tests. URLs are heap strings; the "original" of a translocated path is /Volumes/Orvane/ followed
// by its file name.
#include <cstring>
#include <string>
#include <utility>

namespace {

// Counts URLs created minus URLs released. Tests read it through fakeSecurityLiveObjects, and zero
// means every created URL was released.
int liveObjects = 0;

struct Url {
    std::string path;
};

const void* makeUrl(std::string path)
{
    ++liveObjects;
    return new Url{std::move(path)};
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int fakeSecurityLiveObjects()
{
    return liveObjects;
}

__attribute__((visibility("default"))) const void* CFURLCreateFromFileSystemRepresentation(const void*,
                                                                                             const unsigned char* buffer,
                                                                                             long length, unsigned char)
{
    // Takes exactly length bytes, so the buffer need not end with a null; the allocator and the
    // trailing flag are ignored.
    return makeUrl(std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length)));
}

__attribute__((visibility("default"))) unsigned char CFURLGetFileSystemRepresentation(const void* url, unsigned char,
                                                                                      unsigned char* buffer,
                                                                                      long capacity)
{
    const std::string& path = static_cast<const Url*>(url)->path;
    // Needs room for the terminating null. A 10-character path fits only when capacity is 11 or
    // more; otherwise nothing is written and 0 is returned.
    if (static_cast<long>(path.size()) + 1 > capacity) return 0;
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return 1;
}

__attribute__((visibility("default"))) void CFRelease(const void* object)
{
    // Treats any object as a Url made here and lowers the count before deleting it.
    --liveObjects;
    delete static_cast<const Url*>(object);
}

__attribute__((visibility("default"))) const void* SecTranslocateCreateOriginalPathForURL(const void* url, void** error)
{
    if (error != nullptr) *error = nullptr;
    const std::string& path = static_cast<const Url*>(url)->path;
    // A path without the marker component gives null, meaning not translocated; the error slot is
    // cleared in both cases.
    if (path.find("/AppTranslocation/") == std::string::npos) return nullptr;
    // Keeps only the text after the last slash, so ".../AppTranslocation/X/d/A.app" becomes
    // "/Volumes/Orvane/A.app".
    return makeUrl("/Volumes/Orvane/" + path.substr(path.rfind('/') + 1));
}
}
