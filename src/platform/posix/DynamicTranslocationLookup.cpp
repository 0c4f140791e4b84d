/*
 * Finds where a translocated bundle really lives by loading a library at run time and calling its
 * functions through pointers resolved by name. Each lookup opens the library, resolves all four
 * functions into `Functions`, builds a URL object from the path, asks for the original-path
 * object, and reads that object's file-system path back into a buffer. Objects and the library are
 * released by owners on every return. A missing library, an unresolved symbol, or a null object at
 * any step gives nullopt rather than an error.
 */
#include "platform/posix/DynamicTranslocationLookup.h"

#include <dlfcn.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace orvane::platform {

namespace {

// The Core Foundation types of the functions below, as the C ABI sees them.
using CFTypeRef = const void*;
using CFIndex = long;
using Boolean = unsigned char;
using UInt8 = unsigned char;

using CreateOriginalPathForURL = CFTypeRef (*)(CFTypeRef translocatedURL, void** error);
using CreateURLFromFileSystemRepresentation = CFTypeRef (*)(CFTypeRef allocator, const UInt8* buffer, CFIndex length,
                                                            Boolean isDirectory);
using GetFileSystemRepresentation = Boolean (*)(CFTypeRef url, Boolean resolveAgainstBase, UInt8* buffer,
                                                CFIndex capacity);
using Release = void (*)(CFTypeRef object);

// The longest path the lookup reads back; the system's own limit is far below it.
constexpr CFIndex maximumPathLength = 64 * 1024;

// Deleter for the handle from dlopen, so every return path closes the library.
struct LibraryClose {
    void operator()(void* library) const noexcept { ::dlclose(library); }
};

template <typename Function>
Function symbol(void* library, const char* name)
{
    return reinterpret_cast<Function>(::dlsym(library, name));
}

class Functions {
public:
    explicit Functions(void* library)
        : createOriginalPath(symbol<CreateOriginalPathForURL>(library, "SecTranslocateCreateOriginalPathForURL")),
          createURL(symbol<CreateURLFromFileSystemRepresentation>(library, "CFURLCreateFromFileSystemRepresentation")),
          getPath(symbol<GetFileSystemRepresentation>(library, "CFURLGetFileSystemRepresentation")),
          release(symbol<Release>(library, "CFRelease"))
    {
    }
    // A single unresolved name makes the whole lookup give up, so no null pointer is ever called.
    [[nodiscard]] bool complete() const noexcept { return createOriginalPath && createURL && getPath && release; }

    CreateOriginalPathForURL createOriginalPath;
    CreateURLFromFileSystemRepresentation createURL;
    GetFileSystemRepresentation getPath;
    Release release;
};

// Owns one Core Foundation object.
class Object {
public:
    Object(CFTypeRef object, Release release) : object_(object), release_(release) {}
    ~Object()
    {
        if (object_ != nullptr) release_(object_);
    }
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    [[nodiscard]] CFTypeRef get() const noexcept { return object_; }

private:
    CFTypeRef object_;
    Release release_;
};

std::optional<std::filesystem::path> pathOf(const Functions& functions, CFTypeRef url)
{
    // Tries 4096, 16384 and 65536 bytes, the last equal to `maximumPathLength`; a fourth try at
    // 262144 exceeds it and ends the loop with nullopt.
    for (CFIndex capacity = 4096; capacity <= maximumPathLength; capacity *= 4) {
        std::vector<UInt8> buffer(static_cast<std::size_t>(capacity));
        if (functions.getPath(url, 1, buffer.data(), capacity) != 0) {
            // The path ends at the first NUL; if there is none, the whole buffer is taken.
            const auto end = std::find(buffer.begin(), buffer.end(), UInt8{0});
            return std::filesystem::path(std::string(buffer.begin(), end));
        }
    }
    return std::nullopt;
}

} // namespace

DynamicTranslocationLookup::DynamicTranslocationLookup(std::string libraryPath) : libraryPath_(std::move(libraryPath)) {}

std::optional<std::filesystem::path> DynamicTranslocationLookup::originalURL(const std::filesystem::path& url) const
{
    // Declared before the objects below so it is destroyed after them: their release function
    // lives in this library and must still be loaded when they are freed.
    const std::unique_ptr<void, LibraryClose> library(::dlopen(libraryPath_.c_str(), RTLD_LAZY | RTLD_LOCAL));
    if (!library) return std::nullopt;
    const Functions functions(library.get());
    if (!functions.complete()) return std::nullopt;

    const std::string text = url.string();
    std::error_code ignored;
    // A path whose type cannot be read (the error is ignored) counts as no directory.
    const Object translocated(functions.createURL(nullptr, reinterpret_cast<const UInt8*>(text.data()),
                                                  static_cast<CFIndex>(text.size()),
                                                  std::filesystem::is_directory(url, ignored) ? 1 : 0),
                              functions.release);
    if (translocated.get() == nullptr) return std::nullopt;
    // The null error argument means no error object is asked for, so nothing else needs releasing.
    const Object original(functions.createOriginalPath(translocated.get(), nullptr), functions.release);
    if (original.get() == nullptr) return std::nullopt;
    return pathOf(functions, original.get());
}

} // namespace orvane::platform
