#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

class QLockFile;

namespace orvane::platform {

// What a later start of the program asks of the instance that already runs.
enum class InstanceRequest {
    reopen,        // the user opened the application again
    quit,          // end the application
    hotkeyPress,   // the shortcut went down (a desktop's key binding: orvane hotkey press)
    hotkeyRelease, // the shortcut came up (orvane hotkey release)
};

// The one running instance of the desktop application and the way later starts reach it: the
// first start holds a lock file in a private folder and listens on a local socket beside it; a
// later start finds the lock taken and sends its request over the socket instead of starting a
// second application.
//
// Only processes of the same user are served: the folder is the user's runtime folder (mode
// 0700), the socket file is made for the owner alone, and the server checks each peer's user
// id before it reads a request. A request is one short line ("reopen", "quit", "hotkey-press",
// "hotkey-release") answered with "ok" before the handler runs.
//
// GUI thread only, after the QCoreApplication exists (but `defaultFolder`, which may come
// before it); the handler runs on the GUI thread.
class InstanceChannel {
public:
    using Handler = std::function<void(InstanceRequest)>;

    // The folder of the lock and the socket: app.orvane.Orvane inside the user's runtime folder
    // ($XDG_RUNTIME_DIR, or the private folder Qt makes under /tmp when that is unset).
    [[nodiscard]] static std::filesystem::path defaultFolder();

    // Becomes the running instance, serving requests with `handler`; nullptr when another
    // process holds the lock (it runs, or is starting). Throws std::runtime_error when the
    // folder cannot be made or the socket cannot listen.
    [[nodiscard]] static std::unique_ptr<InstanceChannel> claim(const std::filesystem::path& folder, Handler handler);

    // Sends `request` to the running instance and waits up to `limit` for its answer (an
    // instance that is still starting is given that long to begin listening). False when no
    // instance answered.
    [[nodiscard]] static bool send(const std::filesystem::path& folder, InstanceRequest request,
                                   std::chrono::milliseconds limit = std::chrono::seconds(5));

    ~InstanceChannel();
    InstanceChannel(const InstanceChannel&) = delete;
    InstanceChannel& operator=(const InstanceChannel&) = delete;

    // The request's line without its line feed, and back.
    [[nodiscard]] static std::string_view requestName(InstanceRequest request) noexcept;
    [[nodiscard]] static std::optional<InstanceRequest> requestNamed(std::string_view name) noexcept;

private:
    class Server;
    explicit InstanceChannel(std::unique_ptr<Server> server);
    // Released after the server has stopped listening.
    std::unique_ptr<QLockFile> lock_;
    std::unique_ptr<Server> server_;
};

} // namespace orvane::platform
