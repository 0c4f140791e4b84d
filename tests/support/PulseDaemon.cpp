/*
 * Runs a private pulseaudio process for a test and drives it from outside. The constructor writes
 * a startup script and a trimmed environment into the object's folder, forks and execs the daemon,
 * then polls its Unix socket until a connect succeeds, the process ends, or 10 seconds pass. pactl
 * runs the client against that socket with numbered output files. Samples reach the daemon by
 * being written to the FIFOs its pipe sources read; write ends are opened lazily and cached under
 * fifoMutex_. pause, resume and stop signal the process, and pid_ of -1 marks that none is
 * running.
 */
#include "support/PulseDaemon.h"

#include "support/Files.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace orvane::testing {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// How often the waits below look again: they wait for another process, which says nothing
// when it is done.
constexpr auto pollInterval = 5ms;

// The pointers point into `strings`, so the result is usable only while those strings live
// unchanged; the final nullptr ends the list as argv and envp require.
std::vector<char*> nullTerminated(const std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (const auto& text : strings) pointers.push_back(const_cast<char*>(text.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

// Starts `program` (searched in PATH) with `arguments`, its input /dev/null, its output to
// `output` and its errors to `errors`. Ends when it does.
pid_t spawn(const std::string& program, const std::vector<std::string>& arguments, const std::filesystem::path& output,
            const std::filesystem::path& errors)
{
    std::vector<std::string> all{program};
    all.insert(all.end(), arguments.begin(), arguments.end());
    const auto argv = nullTerminated(all);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    // posix_spawnp searches PATH itself and returns its error number instead of setting errno,
    // hence `error` is passed to strerror.
    const int error = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) throw std::runtime_error("cannot start " + program + ": " + std::strerror(error));
    return pid;
}

// Mirrors shell lookup: an empty PATH element means the current folder, so with PATH ":/bin" the
// program is first tried as ./program; without PATH, /usr/bin:/bin is searched.
std::filesystem::path inPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const auto candidate = std::filesystem::path(folder.empty() ? "." : folder) / program;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    throw std::runtime_error(program + " is not installed (scripts/install-deps installs it)");
}

// Starts a server that must not outlive the test, even when the test crashes: it gets SIGTERM
// when the thread that started it ends. Its output and errors go to `log`; `environment` is
// all it sees.
pid_t spawnServer(const std::string& program, const std::vector<std::string>& arguments,
                  const std::vector<std::string>& environment, const std::filesystem::path& log)
{
    // The path is resolved before fork because execve does not search PATH and the child may only
    // make async-signal-safe calls.
    const std::string executable = inPath(program).string();
    std::vector<std::string> all{program};
    all.insert(all.end(), arguments.begin(), arguments.end());
    const auto argv = nullTerminated(all);
    const auto envp = nullTerminated(environment);
    // O_CLOEXEC keeps these descriptors out of other children; dup2 in the child gives copies
    // without that flag, so the daemon still has its standard streams.
    const int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int output = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const pid_t parent = ::getpid();
    // When either open failed, fork is skipped and errno from the failed open reaches the
    // exception below.
    const pid_t pid = input < 0 || output < 0 ? -1 : ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent already died before prctl took effect, the death signal would never come,
        // so the child gives up instead of running unattended.
        if (::getppid() != parent) ::_exit(127);
        ::dup2(input, STDIN_FILENO);
        ::dup2(output, STDOUT_FILENO);
        ::dup2(output, STDERR_FILENO);
        ::execve(executable.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    // errno is saved first because close may change it.
    const int error = errno;
    if (input >= 0) ::close(input);
    if (output >= 0) ::close(output);
    if (pid < 0) throw std::runtime_error("cannot start " + program + ": " + std::strerror(error));
    return pid;
}

// Waits for `pid` to end, up to `limit`; its status, or nothing when it still runs.
std::optional<int> waitFor(pid_t pid, Clock::duration limit)
{
    const auto deadline = Clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended == pid) return status;
        // Any error other than EINTR, such as ECHILD for an already reaped child, is taken as the
        // process having ended, with status 0.
        if (ended < 0 && errno != EINTR) return status;
        if (Clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(pollInterval);
    }
}

// Whether a server listens on the Unix socket `path` (the file appears when the server binds
// it, a little before it listens).
bool acceptsConnections(const std::filesystem::path& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    // sun_path must hold the path and its terminating NUL; a longer path throws instead of being
    // cut.
    if (text.size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long: " + text);
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return false;
    // connect succeeds only once the daemon listens; between bind and listen it is refused, so a
    // present socket file is not enough.
    const bool connected = ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(probe);
    return connected;
}

std::string pipeSourceArguments(const PulseDaemon::PipeSource& source, const std::filesystem::path& fifo)
{
    // For the standard microphone this gives "source_name=test-microphone
    // file=…/test-microphone.fifo format=float32le rate=48000 channels=2 source_properties=…".
    return "source_name=" + source.name + " file=" + fifo.string() + " format=float32le rate=" +
           std::to_string(source.rate) + " channels=" + std::to_string(source.channels) +
           " source_properties=\"device.description='" + source.description + "'\"";
}

} // namespace

PulseDaemon::PulseDaemon(PipeSource microphone, std::filesystem::path socket) : microphone_(std::move(microphone))
{
    const auto runtime = folder() / "runtime";
    std::filesystem::create_directories(runtime);
    // The runtime folder is made accessible to its owner only.
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    if (socket.empty()) socket = folder() / "native";
    address_ = "unix:" + socket.string();

    const auto script = folder() / "daemon.pa";
    // The native protocol is loaded last, so once the socket accepts connections the sink and pipe
    // source are already loaded.
    std::ofstream(script) << "load-module module-null-sink sink_name=test-speakers"
                             " sink_properties=\"device.description='Test Speakers'\"\n"
                          << "load-module module-pipe-source " << pipeSourceArguments(microphone_, fifoOf(microphone_.name))
                          << "\n"
                          << "set-default-source " << microphone_.name << "\n"
                          << "load-module module-native-protocol-unix socket=" << socket.string() << "\n";

    // Only what the daemon needs: no display, no session bus, no home of the user's.
    const char* path = std::getenv("PATH");
    const std::vector<std::string> environment{
        "PATH=" + std::string(path ? path : "/usr/bin:/bin"),
        "HOME=" + folder().string(),
        "XDG_RUNTIME_DIR=" + runtime.string(),
        "XDG_CONFIG_HOME=" + (folder() / "config").string(),
        "XDG_STATE_HOME=" + (folder() / "state").string(),
        "XDG_CACHE_HOME=" + (folder() / "cache").string(),
        "LANG=C",
    };
    pid_ = spawnServer("pulseaudio",
                       {"-n", "--file=" + script.string(), "--daemonize=no", "--use-pid-file=no", "--exit-idle-time=-1",
                        "--realtime=no", "--high-priority=no", "--no-cpu-limit=yes", "--log-target=stderr"},
                       environment, folder() / "daemon.log");

    const auto deadline = Clock::now() + 10s;
    while (!acceptsConnections(socket)) {
        // A zero limit checks once without waiting; the process is then already reaped, so pid_ is
        // reset and stop (here or later) sends nothing to a reused pid.
        if (waitFor(pid_, Clock::duration::zero())) {
            pid_ = -1;
            throw std::runtime_error("pulseaudio ended at start:\n" + logTail());
        }
        if (Clock::now() >= deadline) {
            // The daemon is ended here because a constructor that throws never runs the
            // destructor.
            stop();
            throw std::runtime_error("pulseaudio did not come up within 10 s:\n" + logTail());
        }
        std::this_thread::sleep_for(pollInterval);
    }
}

PulseDaemon::~PulseDaemon()
{
    stop();
    // The write ends are closed only after the daemon has been stopped.
    for (const auto& [name, descriptor] : fifos_) ::close(descriptor);
}

std::string PulseDaemon::pactl(const std::vector<std::string>& arguments) const
{
    // The counter is shared by every instance in the process, so each pactl run gets its own
    // output and error files.
    static std::atomic<int> runs{0};
    const int run = runs++;
    const auto output = folder() / ("pactl-" + std::to_string(run) + ".out");
    const auto errors = folder() / ("pactl-" + std::to_string(run) + ".err");
    std::vector<std::string> all{"--server=" + address_};
    all.insert(all.end(), arguments.begin(), arguments.end());
    const pid_t pid = spawn("pactl", all, output, errors);
    const auto status = waitFor(pid, 30s);
    // A pactl that hangs is killed and reaped before throwing, so no zombie remains.
    if (!status) {
        ::kill(pid, SIGKILL);
        (void)waitFor(pid, 5s);
        throw std::runtime_error("pactl did not finish");
    }
    if (!WIFEXITED(*status) || WEXITSTATUS(*status) != 0)
        throw std::runtime_error("pactl failed: " + readFile(errors));
    return readFile(output);
}

std::uint32_t PulseDaemon::loadPipeSource(const PipeSource& source) const
{
    const std::string index =
        pactl({"load-module", "module-pipe-source", pipeSourceArguments(source, fifoOf(source.name))});
    // load-module prints the new module's index; std::stoul throws when the output is not a
    // number.
    return static_cast<std::uint32_t>(std::stoul(index));
}

void PulseDaemon::feed(std::span<const float> samples, const std::string& source)
{
    const int descriptor = fifoDescriptor(source.empty() ? microphone_.name : source);
    // Samples go out as raw bytes in host byte order.
    const auto* bytes = reinterpret_cast<const char*>(samples.data());
    std::size_t left = samples.size_bytes();
    while (left > 0) {
        // write may accept fewer bytes than asked, and blocks while the FIFO is full, so the loop
        // goes on until every byte is written.
        const ssize_t written = ::write(descriptor, bytes, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error(std::string("cannot feed the pipe source: ") + std::strerror(errno));
        }
        bytes += written;
        left -= static_cast<std::size_t>(written);
    }
}

bool PulseDaemon::waitUntilConsumed(std::chrono::milliseconds limit, const std::string& source)
{
    const int descriptor = fifoDescriptor(source.empty() ? microphone_.name : source);
    const auto deadline = Clock::now() + limit;
    for (;;) {
        int unread = 0;
        // FIONREAD on the write end gives the bytes still sitting in the pipe; zero means the
        // daemon has read them all, not that it has played or forwarded them.
        if (::ioctl(descriptor, FIONREAD, &unread) < 0) return false;
        if (unread == 0) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(pollInterval);
    }
}

void PulseDaemon::pause()
{
    if (pid_ >= 0) ::kill(pid_, SIGSTOP);
}

void PulseDaemon::resume()
{
    if (pid_ >= 0) ::kill(pid_, SIGCONT);
}

void PulseDaemon::stop()
{
    // Calling stop again, or after the daemon ended at start, does nothing.
    if (pid_ < 0) return;
    // A paused daemon would end only once resumed.
    resume();
    ::kill(pid_, SIGTERM);
    // A daemon that ignores SIGTERM for 10 seconds is killed outright.
    if (!waitFor(pid_, 10s)) {
        ::kill(pid_, SIGKILL);
        (void)waitFor(pid_, 10s);
    }
    pid_ = -1;
}

std::filesystem::path PulseDaemon::fifoOf(const std::string& source) const
{
    return folder() / (source + ".fifo");
}

std::string PulseDaemon::logTail() const
{
    const std::string log = readFile(folder() / "daemon.log");
    // Only the last 4000 bytes of the log go into exception messages.
    return log.size() > 4000 ? log.substr(log.size() - 4000) : log;
}

int PulseDaemon::fifoDescriptor(const std::string& source)
{
    const std::lock_guard lock(fifoMutex_);
    // Each source's FIFO is opened once and the descriptor reused; the lock lets feed and
    // waitUntilConsumed run from several threads.
    if (const auto found = fifos_.find(source); found != fifos_.end()) return found->second;
    // The daemon holds the FIFO open for reading, so this does not wait.
    const int descriptor = ::open(fifoOf(source).c_str(), O_WRONLY | O_CLOEXEC);
    if (descriptor < 0)
        throw std::runtime_error("cannot open the FIFO of " + source + ": " + std::strerror(errno));
    fifos_.emplace(source, descriptor);
    return descriptor;
}

} // namespace orvane::testing
