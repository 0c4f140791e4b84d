/*
 * Answers the Linux desktop's permission questions: microphone status and requests go to the audio
 * adapter's functions passed in, and accessibility returns the flag given at construction. Opening
 * privacy settings runs findSettingsTool, which walks soundSettingsTools in order and resolves
 * each tool's first argument with findOnPath. privacySettingsOpener runs the same lookup but
 * returns only the tool's name, so the label matches the tool started while PATH is unchanged.
 */
#include "platform/xdg/LinuxSystemPermissions.h"

#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// posix_spawn takes the environment explicitly; passing this process's own gives the tool the same
// variables, PATH included.
extern char** environ;

namespace orvane::platform {

namespace {

// Starts `arguments` (the program at `program`) detached from this process: in a session of its
// own, with stdin, stdout and stderr on /dev/null. A thread waits for it so that it leaves no
// zombie. False when it could not be started.
bool startInBackground(const std::filesystem::path& program, const std::vector<std::string>& arguments)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // POSIX_SPAWN_SETSID puts the child in a new session, so it has no controlling terminal.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);

    std::vector<char*> argv;
    // The argument strings outlive the spawn, so pointing into them is enough; the const_cast only
    // fits posix_spawn's signature.
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // The first argument becomes argv[0], so the tool sees its bare name while the executable
    // comes from the full path found on PATH.
    const int error = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) return false;
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
    return true;
}

} // namespace

const std::vector<LinuxSystemPermissions::SoundSettingsTool> LinuxSystemPermissions::soundSettingsTools{
    {"pavucontrol", {"pavucontrol"}},
    {"pavucontrol-qt", {"pavucontrol-qt"}},
    {"GNOME Settings", {"gnome-control-center", "sound"}},
};

LinuxSystemPermissions::LinuxSystemPermissions(MicrophoneAuthorization microphone, bool accessibilityTrusted)
    : microphone_(std::move(microphone)), accessibilityTrusted_(accessibilityTrusted)
{
}

MicrophoneAuthorizationStatus LinuxSystemPermissions::microphoneAuthorizationStatus() const
{
    return microphone_.status();
}

void LinuxSystemPermissions::requestMicrophoneAccess(std::function<void(bool granted)> completion)
{
    microphone_.request(std::move(completion));
}

void LinuxSystemPermissions::openPrivacySettings(std::string_view anchor, std::string_view)
{
    // The address is ignored, and whether the spawn worked is not reported.
    if (const auto found = findSettingsTool(anchor)) startInBackground(found->program, found->tool->arguments);
}

std::optional<std::string> LinuxSystemPermissions::privacySettingsOpener(std::string_view anchor) const
{
    const auto found = findSettingsTool(anchor);
    if (!found) return std::nullopt;
    return found->tool->name;
}

std::optional<LinuxSystemPermissions::FoundTool> LinuxSystemPermissions::findSettingsTool(std::string_view anchor)
{
    // Only the microphone anchor maps to tools; Privacy_Accessibility gets nullopt.
    if (anchor != "Privacy_Microphone") return std::nullopt;
    for (const auto& tool : soundSettingsTools) {
        if (auto program = findOnPath(tool.arguments.front()); !program.empty()) return FoundTool{&tool, std::move(program)};
    }
    return std::nullopt;
}

std::filesystem::path LinuxSystemPermissions::findOnPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    // A name with a slash is a path rather than a PATH search, and is refused.
    if (!path || name.empty() || name.find('/') != std::string::npos) return {};
    std::string_view rest(path);
    while (true) {
        // With no colon left, end is npos and substr takes the rest; PATH /usr/bin::/bin yields
        // /usr/bin, a skipped empty entry, then /bin.
        const auto end = rest.find(':');
        const std::string_view folder = rest.substr(0, end);
        // An empty or relative entry means a place under the working folder, which is no place to
        // start tools from.
        if (!folder.empty() && folder.front() == '/') {
            const auto candidate = std::filesystem::path(folder) / name;
            std::error_code error;
            // The error_code overload keeps is_regular_file from throwing; it rules out executable
            // directories.
            if (::access(candidate.c_str(), X_OK) == 0 && std::filesystem::is_regular_file(candidate, error)) {
                return candidate;
            }
        }
        if (end == std::string_view::npos) return {};
        rest.remove_prefix(end + 1);
    }
}

} // namespace orvane::platform
