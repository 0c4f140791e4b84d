#include "platform/xdg/XdgAutostart.h"

#include "base/Unicode.h"
#include "platform/BundleIdentifier.h"
#include "platform/xdg/XdgDirectories.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>
#include <utility>

namespace orvane::platform {

namespace {

// The characters that make an argument of `Exec` need quotes, and those that need a backslash
// inside them (Desktop Entry Specification, "The Exec key").
constexpr std::string_view reservedCharacters = " \t\n\"'\\><~|&;$*?#()`";
constexpr std::string_view escapedInQuotes = "\"`$\\";

std::error_code lastError()
{
    return {errno, std::system_category()};
}

std::string trimmed(std::string_view text)
{
    const auto begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos) return {};
    const auto end = text.find_last_not_of(" \t\r");
    return std::string(text.substr(begin, end - begin + 1));
}

// Whether the entry in `stream` turns itself off, by its [Desktop Entry] group's keys.
bool turnsItselfOff(std::istream& stream)
{
    bool inMainGroup = false;
    std::string line;
    while (std::getline(stream, line)) {
        const std::string text = trimmed(line);
        if (text.empty() || text.front() == '#') continue;
        if (text.front() == '[') {
            inMainGroup = text == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup) continue;
        const auto equals = text.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = trimmed(std::string_view(text).substr(0, equals));
        const std::string value = trimmed(std::string_view(text).substr(equals + 1));
        if (key == "Hidden" && value == "true") return true;
        if (key == "X-GNOME-Autostart-enabled" && value == "false") return true;
    }
    return false;
}

std::error_code writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return lastError();
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

// `bytes` in place of `file`: written to a new file beside it and renamed over it. The new file
// is created with mode 0666 less the umask, as any program makes the user's files.
std::error_code replaceFile(const std::filesystem::path& file, std::string_view bytes)
{
    static std::atomic<unsigned> counter{0};
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = file.string() + ".new-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return lastError();
    }
    if (fd < 0) return std::make_error_code(std::errc::file_exists);
    std::error_code error = writeAll(fd, bytes);
    if (!error && ::fsync(fd) != 0) error = lastError();
    if (::close(fd) != 0 && !error) error = lastError();
    if (!error && ::rename(temporary.c_str(), file.c_str()) != 0) error = lastError();
    if (error) {
        ::unlink(temporary.c_str());
        return error;
    }
    // Makes the rename durable; the entry is in place either way.
    if (const int folder = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return {};
}

} // namespace

XdgAutostart::XdgAutostart(std::filesystem::path folder, std::filesystem::path program, bool isDevelopmentBuild)
    : folder_(std::move(folder)), program_(std::move(program)), isDevelopmentBuild_(isDevelopmentBuild)
{
}

std::filesystem::path XdgAutostart::userFolder()
{
    return xdgConfigHome() / "autostart";
}

std::filesystem::path XdgAutostart::file() const
{
    return folder_ / (std::string(bundleIdentifier) + ".desktop");
}

bool XdgAutostart::isEnabled() const
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(file(), error)) return false;
    // An entry the session cannot read starts nothing either.
    std::ifstream stream(file());
    return stream && !turnsItselfOff(stream);
}

std::error_code XdgAutostart::setEnabled(bool enabled)
{
    std::error_code error;
    if (!enabled) {
        std::filesystem::remove(file(), error);
        return error;
    }
    const auto exec = execValue(program_.string());
    if (!exec) return std::make_error_code(std::errc::illegal_byte_sequence);
    std::filesystem::create_directories(folder_, error);
    if (error) return error;
    std::string entry = "[Desktop Entry]\nType=Application\nName=Orvane\n";
    entry += "Exec=" + *exec + "\n";
    entry += "Icon=" + std::string(bundleIdentifier) + "\n";
    entry += "Terminal=false\nX-GNOME-Autostart-enabled=true\n";
    return replaceFile(file(), entry);
}

std::optional<std::string> XdgAutostart::developmentBuild() const
{
    if (!isDevelopmentBuild_) return std::nullopt;
    return program_.string();
}

std::optional<std::string> XdgAutostart::execValue(std::string_view program)
{
    if (program.empty() || !base::isValidUtf8(program)) return std::nullopt;
    bool needsQuotes = false;
    for (const char c : program) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 || byte == 0x7F) && c != '\t' && c != '\n' && c != '\r') return std::nullopt;
        if (reservedCharacters.find(c) != std::string_view::npos) needsQuotes = true;
    }
    // The argument as the Exec rules want it, with its field codes...
    std::string argument;
    if (needsQuotes) argument += '"';
    for (const char c : program) {
        if (needsQuotes && escapedInQuotes.find(c) != std::string_view::npos) argument += '\\';
        argument += c;
        if (c == '%') argument += '%';
    }
    if (needsQuotes) argument += '"';
    // ...then written as any string value of a desktop entry.
    std::string value;
    for (const char c : argument) {
        switch (c) {
        case '\\': value += "\\\\"; break;
        case '\t': value += "\\t"; break;
        case '\n': value += "\\n"; break;
        case '\r': value += "\\r"; break;
        default: value += c;
        }
    }
    return value;
}

} // namespace orvane::platform
