/*
 * Implements the mover on an immutable MoverState that every operation holds through a shared_ptr,
 * so a task outlives the mover object that started it. move copies the state into a MoveJob and
 * runs performMove on the mover's executor. performMove chooses the cleanup, returns a newer
 * installed copy if there is one, and otherwise tries attemptInstall in up to three places.
 * terminateOthers polls the other instances, escalating to a forced end. relaunchCopy opens the
 * target, checks the new process, and only then calls terminateApplication.
 */
#include "relocation/MoveToApplicationsMover.h"

#include "async/Background.h"
#include "async/ErrorCategory.h"
#include "async/Promise.h"
#include "async/Sleep.h"
#include "async/ThreadPool.h"
#include "relocation/Bundle.h"
#include "relocation/DiskImages.h"
#include "relocation/InstalledCopy.h"
#include "relocation/Locations.h"
#include "relocation/MoveToApplicationsFailure.h"
#include "relocation/RunProcess.h"
#include "relocation/Translocation.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace orvane::relocation {

struct detail::MoverState {
    MoveToApplicationsFolders folders;
    RelocationEnvironment environment;
    UserIdentity user;
    platform::Workspace* workspace;
    std::function<void()> terminateApplication;
    // Set only when no executor was given. It keeps the one-thread pool alive while any operation
    // holds the state, and executor then points into it.
    std::unique_ptr<async::ThreadPool> ownThread;
    async::Executor* executor;
};

namespace {

[[noreturn]] void fail(MoveToApplicationsFailure failure)
{
    // The enum converts to an error_code through make_error_code, because is_error_code_enum is
    // specialized for it.
    throw std::system_error(failure);
}

// What every attempt of one move shares.
struct MovePlan {
    // These refer into the MoveJob that calls performMove and are valid only during that call.
    const MoveToApplicationsFolders& folders;
    const RelocationEnvironment& environment;
    UserIdentity user;
    std::filesystem::path copySource;
    std::string targetName;
    std::string identifier;
    std::int64_t currentVersion;
    MoveCleanupRequest cleanupRequest;
};

// One attempt to install into `folder`: an installed copy that is newer wins without copying;
// otherwise the move script runs, as the user or with administrator rights.
MoveResult attemptInstall(const MovePlan& plan, const std::filesystem::path& folder, bool privileged)
{
    const std::filesystem::path target = folder / plan.targetName;
    const std::vector<InstalledCopy> copies = installedCopies(folder, target, plan.identifier);

    // The copy at the target comes first in the list, so it wins over a newer one at the fixed name.
    const auto newer = std::find_if(copies.begin(), copies.end(),
                                    [&](const InstalledCopy& copy) { return copy.version > plan.currentVersion; });
    // The newer copy is launched without copying, and it still receives the cleanup request.
    if (newer != copies.end()) return {newer->url, plan.cleanupRequest};

    // The target name may be taken only by a copy of this application, which is then replaced.
    // Anything else under that name is a conflict.
    const bool targetIsACopy = std::any_of(copies.begin(), copies.end(), [&](const InstalledCopy& copy) {
        return copy.url.string() == target.string();
    });
    std::error_code error;
    // The error_code overload returns false instead of throwing when the check itself fails, so
    // the target then counts as absent.
    if (!targetIsACopy && std::filesystem::exists(target, error)) fail(MoveToApplicationsFailure::conflictingApplication);

    MoveScriptParameters script{plan.copySource, target, {}, folder, plan.folders.homeDirectoryURL, std::nullopt};
    // The list includes the target itself when it is a copy, so it goes to the Trash before the
    // new copy takes its place.
    for (const auto& copy : copies) script.replacedCopies.push_back(copy.url);
    if (privileged) script.changeOwner = plan.user;
    const auto& tools = plan.environment.tools;
    const std::string text = makeMoveScript(script, tools);
    try {
        if (privileged) {
            // The script text is a separate argument, item 1 of argv for the runner program; it is
            // not pasted into the program text.
            runProcess(plan.environment.processRunner, plan.environment.temporaryDirectory, tools.scriptRunner,
                       {"-e", std::string(privilegedRunProgram), text});
        } else {
            runProcess(plan.environment.processRunner, plan.environment.temporaryDirectory, tools.shell, {"-c", text});
        }
    } catch (const std::exception&) {
        // Any std::exception from running the script becomes copyFailed.
        fail(MoveToApplicationsFailure::copyFailed);
    }
    return {target, plan.cleanupRequest};
}

bool isConflict(const std::exception_ptr& error)
{
    return async::holdsError(error, MoveToApplicationsFailure::conflictingApplication);
}

MoveResult performMove(const MoveToApplicationsFolders& folders, const RelocationEnvironment& environment,
                       UserIdentity user, const std::filesystem::path& source)
{
    const auto bundle = Bundle::at(source);
    const auto identifier = bundle ? bundle->identifier() : std::nullopt;
    // An empty identifier is as invalid as a missing one.
    if (!identifier || identifier->empty()) fail(MoveToApplicationsFailure::invalidSource);

    const std::int64_t currentVersion = bundleVersion(*bundle);
    const std::string targetName = targetBundleName(bundle->name(), source);

    // A translocated copy is read-only and randomised: copy from where it came from, if known.
    const auto home = untranslocatedBundleURL(source, *identifier, environment);
    // The volume is taken from the untranslocated location when that is known. Otherwise
    // mountedVolume searches by source and identifier.
    std::optional<std::filesystem::path> volume;
    if (home) volume = volumeRoot(*home, environment.volumesURL);
    if (!volume) volume = mountedVolume(source, *identifier, environment);

    MoveCleanupRequest cleanupRequest;
    // Cleanup is either an eject or a trash, never both. A bundle not on a disk image whose home
    // is unknown gets an empty request.
    if (volume && isDiskImageMount(*volume, environment))
        cleanupRequest.ejectVolumeURL = volume;
    else
        cleanupRequest.trashSourceURL = home;

    // A newer copy in either Applications folder wins before any copying is tried.
    if (auto newest = newestInstalledCopy(folders.systemApplicationsURL, folders.userApplicationsURL, targetName,
                                          *identifier, currentVersion)) {
        return {newest->url, cleanupRequest};
    }

    const MovePlan plan{folders,     environment,    user, home.value_or(source), targetName,
                        *identifier, currentVersion, cleanupRequest};
    // The order is the system folder as the user, then with rights, then the user's folder. A
    // conflict in the system folder as the user stops the whole move at once.
    try {
        return attemptInstall(plan, folders.systemApplicationsURL, false);
    } catch (...) {
        if (isConflict(std::current_exception())) throw;
    }
    try {
        // Any failure here falls through to the user's folder, whether the dialog was refused or
        // the run failed.
        return attemptInstall(plan, folders.systemApplicationsURL, true);
    } catch (...) {
        // The user may have refused the administrator rights; the user's own folder needs none.
    }
    try {
        return attemptInstall(plan, folders.userApplicationsURL, false);
    } catch (...) {
        if (isConflict(std::current_exception())) throw;
    }
    fail(MoveToApplicationsFailure::copyFailed);
}

// The blocking part of a move, with copies of everything it reads.
struct MoveJob {
    MoveToApplicationsFolders folders;
    RelocationEnvironment environment;
    UserIdentity user;
    std::filesystem::path source;

    // The job owns copies of everything, so it runs on another thread without touching the mover.
    MoveResult operator()() const { return performMove(folders, environment, user, source); }
};

async::Task<MoveResult> moveOnExecutor(std::shared_ptr<const detail::MoverState> state, std::filesystem::path source)
{
    // The work is a named type and the awaiter is made before the co_await: g++ 12 frees the
    // captures of a temporary lambda inside a co_await expression twice.
    auto work = async::runInBackground(*state->executor,
                                       MoveJob{state->folders, state->environment, state->user, std::move(source)});
    co_return co_await work;
}

using Applications = std::vector<std::shared_ptr<platform::RunningApplication>>;

// Looks at the applications now and after each of `polls` waits; true as soon as all have ended.
async::Task<bool> allTerminatedWithin(Applications applications, int polls)
{
    // With polls 20 and a 100 ms interval, it checks 21 times over about 2 s. An empty list is
    // true at once.
    for (int waits = 0;; ++waits) {
        if (std::all_of(applications.begin(), applications.end(), [](const auto& app) { return app->isTerminated(); }))
            co_return true;
        if (waits == polls) co_return false;
        co_await async::sleepFor(MoveToApplicationsMover::terminationPollInterval);
    }
}

async::Task<void> terminateOthers(std::shared_ptr<const detail::MoverState> state, std::string bundleIdentifier)
{
    const platform::ProcessIdentifier current = state->workspace->currentProcessIdentifier();
    Applications others;
    for (auto& application : state->workspace->runningApplications(bundleIdentifier)) {
        // Null entries and this process itself are skipped.
        if (application && application->processIdentifier() != current) others.push_back(std::move(application));
    }
    if (others.empty()) co_return;

    for (const auto& application : others) application->terminate();
    if (co_await allTerminatedWithin(others, MoveToApplicationsMover::normalTerminationPolls)) co_return;

    for (const auto& application : others) {
        // Only instances still running are forced.
        if (!application->isTerminated()) application->forceTerminate();
    }
    if (co_await allTerminatedWithin(others, MoveToApplicationsMover::forcedTerminationPolls)) co_return;
    // An instance that survives being forced blocks the move, so no copy is made under a running
    // application.
    fail(MoveToApplicationsFailure::copyFailed);
}

// Carries the callback's two arguments to the task waiting on the promise.
struct OpenAnswer {
    std::shared_ptr<platform::RunningApplication> application;
    std::error_code error;
};

async::Task<void> relaunchCopy(std::shared_ptr<const detail::MoverState> state, MoveResult result)
{
    platform::OpenConfiguration configuration;
    configuration.activates = false;
    configuration.createsNewApplicationInstance = true;
    configuration.arguments = relaunchArguments(result.cleanupRequest);

    const async::Promise<OpenAnswer> answer;
    // The callback holds its own copy of the promise and resolves it. The task resumes only when
    // openApplication answers.
    state->workspace->openApplication(
        result.targetURL, configuration,
        [answer](std::shared_ptr<platform::RunningApplication> application, std::error_code error) {
            answer.resolve(OpenAnswer{std::move(application), error});
        });
    const OpenAnswer opened = co_await answer.value();

    const auto& application = opened.application;
    // Three checks must pass: no error and an application; a process other than this one; and that
    // process's bundle equal to the target once both go through resolvedPath.
    if (opened.error || !application) fail(MoveToApplicationsFailure::launchFailed);
    if (application->processIdentifier() == state->workspace->currentProcessIdentifier())
        fail(MoveToApplicationsFailure::launchFailed);
    const auto bundleURL = application->bundleURL();
    if (!bundleURL || resolvedPath(*bundleURL) != resolvedPath(result.targetURL))
        fail(MoveToApplicationsFailure::launchFailed);
    // Reached only after every check, so a failed launch leaves this application running.
    state->terminateApplication();
}

} // namespace

MoveToApplicationsFolders MoveToApplicationsFolders::forHome(const std::filesystem::path& homeDirectoryURL)
{
    return {std::filesystem::path(systemApplicationsFolder), homeDirectoryURL / userApplicationsFolderName,
            homeDirectoryURL};
}

MoveToApplicationsMover::MoveToApplicationsMover(MoveToApplicationsFolders folders, RelocationEnvironment environment,
                                                 UserIdentity user, platform::Workspace& workspace,
                                                 std::function<void()> terminateApplication, async::Executor* executor)
{
    std::unique_ptr<async::ThreadPool> ownThread;
    if (executor == nullptr) {
        // One thread, because each move blocks its executor for as long as a tool runs.
        ownThread = std::make_unique<async::ThreadPool>(1);
        executor = ownThread.get();
    }
    state_ = std::make_shared<const detail::MoverState>(
        detail::MoverState{std::move(folders), std::move(environment), user, &workspace,
                           std::move(terminateApplication), std::move(ownThread), executor});
}

const MoveToApplicationsFolders& MoveToApplicationsMover::folders() const noexcept
{
    return state_->folders;
}

const RelocationEnvironment& MoveToApplicationsMover::environment() const noexcept
{
    return state_->environment;
}

async::Task<MoveResult> MoveToApplicationsMover::move(std::filesystem::path source) const
{
    // Each operation gets its own copy of state_, so the state lives until the task ends.
    return moveOnExecutor(state_, std::move(source));
}

async::Task<void> MoveToApplicationsMover::terminateOtherInstances(std::string bundleIdentifier) const
{
    return terminateOthers(state_, std::move(bundleIdentifier));
}

async::Task<void> MoveToApplicationsMover::relaunch(MoveResult result) const
{
    return relaunchCopy(state_, std::move(result));
}

} // namespace orvane::relocation
