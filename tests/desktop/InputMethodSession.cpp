/*
 * Sets up a desktop session for a new unprivileged user on the test display, with openbox, a
 * session bus of its own, and IBus or fcitx5 running Mozc. The constructor starts these in order
 * and throws when any of them is not ready in time. Each later command for the session goes
 * through `command`, which adds the bus address and the input-method variables and then runs the
 * command as that user. The switching methods press keys with xdotool in a loop until the field's
 * text and preedit show the wanted mode. The destructor ends every process of the user whose HOME
 * is the session's home.
 */
#include "desktop/InputMethodSession.h"

#include "support/Files.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <csignal>
#include <fstream>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace orvane::testing {

namespace {

// Reads the line a starting daemon writes to `descriptor` once it is ready; empty when none comes.
std::string readLine(int descriptor, std::chrono::seconds limit)
{
    // A timeout, a poll error, an end of file or a read error all return an empty line, and the
    // caller treats that as a failed start.
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (line.empty() || line.back() != '\n') {
        pollfd readable{descriptor, POLLIN, 0};
        if (std::chrono::steady_clock::now() > deadline || ::poll(&readable, 1, 100) < 0) return {};
        if (readable.revents == 0) continue;
        std::array<char, 256> buffer{};
        const auto count = ::read(descriptor, buffer.data(), buffer.size());
        if (count <= 0) return {};
        line.append(buffer.data(), static_cast<std::size_t>(count));
    }
    line.pop_back();
    return line;
}

// The processes of `uid` whose HOME is `home`: what the session's programs started, daemons that
// left their parents included.
std::vector<pid_t> processesOf(uid_t uid, const std::filesystem::path& home)
{
    // Daemons that left their parents are matched by owner and HOME, not by parentage.
    std::vector<pid_t> found;
    const std::string variable = "HOME=" + home.string();
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename();
        // Only the numeric entries of /proc are processes.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        struct stat status {};
        // The owner of a /proc entry is the user the process runs as.
        if (::stat(entry.path().c_str(), &status) != 0 || status.st_uid != uid) continue;
        std::ifstream environ(entry.path() / "environ", std::ios::binary);
        // `environ` holds NUL-separated assignments, and an unreadable one matches nothing.
        for (std::string assignment; std::getline(environ, assignment, '\0');) {
            if (assignment == variable) {
                found.push_back(std::stoi(name));
                break;
            }
        }
    }
    return found;
}

// fcitx5's input methods for the user: the US keyboard and Mozc, in one group.
constexpr const char* fcitx5Profile = R"([Groups/0]
Name=Default
Default Layout=us
DefaultIM=mozc

[Groups/0/Items/0]
Name=keyboard-us
Layout=

[Groups/0/Items/1]
Name=mozc
Layout=

[GroupOrder]
0=Default
)";

} // namespace

InputMethodSession::InputMethodSession(InputMethodFramework framework, platform::X11Display& display)
    : framework_(framework), display_(display)
{
    // The user comes first, since every later program of the session runs as that user.
    user_ = std::make_unique<UnprivilegedUser>();
    windowManager_ = std::make_unique<WindowManager>(display);

    std::array<int, 2> pipe{};
    if (::pipe(pipe.data()) != 0) throw std::runtime_error("pipe");
    // The bus runs as the user and prints its address on descriptor 3, which is mapped onto the
    // write end of the pipe.
    sessionBus_ = std::make_unique<ChildProcess>(
        user_->command({"dbus-daemon", "--session", "--nofork", "--print-address=3"}),
        std::vector<std::pair<int, int>>{{3, pipe[1]}});
    ::close(pipe[1]);
    sessionBusAddress_ = readLine(pipe[0], std::chrono::seconds(20));
    ::close(pipe[0]);
    // An empty line means that no address came within 20 s.
    if (sessionBusAddress_.empty()) throw std::runtime_error("the session bus did not start");

    if (framework == InputMethodFramework::ibus) {
        startIBus();
    } else {
        startFcitx5();
    }
}

InputMethodSession::~InputMethodSession()
{
    // The daemon goes before the bus it uses, and both go before the sweep of leftover processes.
    daemon_.reset();
    sessionBus_.reset();
    // The Mozc server leaves the engine that started it and outlives the framework.
    for (const pid_t pid : processesOf(user_->uid(), user_->home())) ::kill(pid, SIGTERM);
    // Processes get up to 5 s to exit after SIGTERM. Those still present are then sent SIGKILL.
    eventually([&] { return processesOf(user_->uid(), user_->home()).empty(); }, std::chrono::seconds(5));
    for (const pid_t pid : processesOf(user_->uid(), user_->home())) ::kill(pid, SIGKILL);
}

std::vector<std::string> InputMethodSession::environment() const
{
    // fcitx5 is selected with the module name `fcitx`.
    const std::string module = framework_ == InputMethodFramework::ibus ? "ibus" : "fcitx";
    return {"DBUS_SESSION_BUS_ADDRESS=" + sessionBusAddress_, "QT_IM_MODULE=" + module, "GTK_IM_MODULE=" + module,
            "XMODIFIERS=@im=" + module, "LANG=C.UTF-8"};
}

std::vector<std::string> InputMethodSession::command(const std::vector<std::string>& arguments) const
{
    std::vector<std::string> line{"env"};
    const auto variables = environment();
    line.insert(line.end(), variables.begin(), variables.end());
    line.insert(line.end(), arguments.begin(), arguments.end());
    // The command becomes `env VAR=... arguments`, wrapped to run as the user.
    return user_->command(line);
}

int InputMethodSession::run(const std::vector<std::string>& arguments) const
{
    return testing::run(command(arguments));
}

std::unique_ptr<ExternalTextField> InputMethodSession::openField(ExternalTextField::Toolkit toolkit)
{
    // The counter is incremented first, so the first field's folder is `field-1`.
    const auto folder = user_->home() / ("field-" + std::to_string(++fields_));
    // `mkdir` runs as the user, so the folder belongs to that user, which the field requires.
    if (run({"mkdir", folder.string()}) != 0) throw std::runtime_error("cannot make the field's folder");
    return std::make_unique<ExternalTextField>(toolkit, display_, folder, environment(), user_.get());
}

void InputMethodSession::startIBus()
{
    daemon_ = std::make_unique<ChildProcess>(
        command({"ibus-daemon", "--xim", "--panel=disable", "--emoji-extension=disable", "--replace"}));
    // The daemon names its own bus in the user's configuration folder once it listens.
    const auto folder = user_->home() / ".config/ibus/bus";
    // The wait ends when the folder exists and is not empty.
    if (!eventually([&] { return std::filesystem::exists(folder) && !std::filesystem::is_empty(folder); },
                    std::chrono::seconds(20))) {
        throw std::runtime_error("ibus-daemon did not start");
    }
    // Setting the engine may report a failure (it also tries to set the engine's keyboard layout)
    // while the engine took over: what counts is the engine IBus names afterwards.
    const auto mozc = [&] {
        // The engine is set only when it is not already Mozc, and the final comparison alone
        // decides the exit status. `eventually` retries this for up to 20 s.
        return run({"sh", "-c",
                    R"sh([ "$(ibus engine)" = mozc-jp ] || ibus engine mozc-jp; [ "$(ibus engine)" = mozc-jp ])sh"}) == 0;
    };
    if (!eventually(mozc, std::chrono::seconds(20))) {
        throw std::runtime_error("IBus does not take Mozc as its engine");
    }
}

void InputMethodSession::startFcitx5()
{
    const auto profile = user_->home() / ".config/fcitx5/profile";
    // The folder is made as the user, while the file below is written by this process.
    if (run({"mkdir", "-p", profile.parent_path().string()}) != 0) throw std::runtime_error("cannot configure fcitx5");
    writeFile(profile, fcitx5Profile);
    // The profile is handed to the user, and passing -1 as the group leaves the group unchanged.
    if (::chown(profile.c_str(), user_->uid(), static_cast<gid_t>(-1)) != 0) throw std::runtime_error("chown");
    daemon_ = std::make_unique<ChildProcess>(command({"fcitx5", "--replace", "--disable=wayland,waylandim"}));
    // fcitx5 counts as started once its controller answers on the session bus.
    const auto owned = [&] {
        return run({"dbus-send", "--session", "--print-reply", "--dest=org.fcitx.Fcitx5", "/controller",
                    "org.fcitx.Fcitx.Controller1.State"}) == 0;
    };
    if (!eventually(owned, std::chrono::seconds(20))) throw std::runtime_error("fcitx5 did not start");
}

void InputMethodSession::switchMozcToHiragana(const ExternalTextField& field)
{
    // A field reaches the framework a moment after it shows: until then its keys go in as they are.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        if (framework_ == InputMethodFramework::fcitx5) {
            // fcitx5 keeps an input method per input context: the focused field's turns to Mozc.
            run({"dbus-send", "--session", "--print-reply", "--dest=org.fcitx.Fcitx5", "/controller",
                 "org.fcitx.Fcitx.Controller1.Activate"});
        }
        // A failing assertion returns from this method at once.
        ASSERT_EQ(testing::run({"xdotool", "key", "Hiragana"}), 0);
        if (mozcComposesHiragana(field)) break;
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "Mozc does not compose hiragana";
        // A failed attempt may leave the raw `a` in the field, so the field is cleared before the
        // next try.
        testing::run({"xdotool", "key", "ctrl+a", "BackSpace"});
        eventually([&] { return field.text().empty(); });
    }
    // A successful attempt leaves nothing in the field, since the composition was cancelled with
    // Escape.
    ASSERT_TRUE(eventually([&] { return field.text().empty(); })) << field.text();
}

void InputMethodSession::switchToKeyboardLayout(const ExternalTextField& field)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        if (framework_ == InputMethodFramework::fcitx5) {
            run({"dbus-send", "--session", "--print-reply", "--dest=org.fcitx.Fcitx5", "/controller",
                 "org.fcitx.Fcitx.Controller1.Deactivate"});
        } else {
            // As when IBus starts: the report of a failure may come while the engine took over.
            run({"ibus", "engine", "xkb:us::eng"});
        }
        ASSERT_EQ(testing::run({"xdotool", "key", "a"}), 0);
        // Direct input shows a plain `a` with no preedit.
        const bool direct = eventually([&] { return field.text() == "a" && field.preedit().empty(); });
        // Escape cancels any composition, then Control+A and BackSpace clear the field for the
        // next pass or for the caller.
        testing::run({"xdotool", "key", "Escape", "ctrl+a", "BackSpace"});
        ASSERT_TRUE(eventually([&] { return field.text().empty() && field.preedit().empty(); })) << field.text();
        if (direct) return;
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the keyboard layout does not take over";
    }
}

bool InputMethodSession::mozcComposesHiragana(const ExternalTextField& field)
{
    if (testing::run({"xdotool", "key", "a"}) != 0) return false;
    // With hiragana on, the key `a` composes `あ` as preedit.
    const bool composes = eventually([&] { return field.preedit() == "あ"; }, std::chrono::seconds(5));
    testing::run({"xdotool", "key", "Escape"});
    // Both waits run whatever the first result, so a failed check can take up to 10 s. The method
    // is true only when `あ` appeared and the preedit cleared again.
    return eventually([&] { return field.preedit().empty(); }, std::chrono::seconds(5)) && composes;
}

} // namespace orvane::testing
