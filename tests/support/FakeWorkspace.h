#pragma once

#include "async/Executor.h"
#include "platform/Workspace.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvane::testing {

// A running application that quits when told to, after a delay on a (virtual) clock, or never.
class FakeRunningApplication final : public platform::RunningApplication {
public:
    FakeRunningApplication(const async::Executor& clock, platform::ProcessIdentifier processIdentifier,
                           std::string bundleIdentifier, std::optional<std::filesystem::path> bundleURL = std::nullopt)
        : clock_(&clock),
          processIdentifier_(processIdentifier),
          bundleIdentifier_(std::move(bundleIdentifier)),
          bundleURL_(std::move(bundleURL))
    {
    }

    // How long after each request the process ends; none: the request has no effect.
    std::optional<async::Duration> quitsAfterTerminate = async::Duration::zero();
    std::optional<async::Duration> quitsAfterForceTerminate = async::Duration::zero();

    int terminateRequests = 0;
    int forceTerminateRequests = 0;
    std::optional<async::TimePoint> terminateRequestedAt;
    std::optional<async::TimePoint> forceTerminateRequestedAt;

    [[nodiscard]] const std::string& bundleIdentifier() const noexcept { return bundleIdentifier_; }

    platform::ProcessIdentifier processIdentifier() const override { return processIdentifier_; }
    std::optional<std::filesystem::path> bundleURL() const override { return bundleURL_; }
    bool isTerminated() const override { return endsAt_ && clock_->now() >= *endsAt_; }

    bool terminate() override
    {
        ++terminateRequests;
        terminateRequestedAt = clock_->now();
        scheduleEnd(quitsAfterTerminate);
        return true;
    }
    bool forceTerminate() override
    {
        ++forceTerminateRequests;
        forceTerminateRequestedAt = clock_->now();
        scheduleEnd(quitsAfterForceTerminate);
        return true;
    }

private:
    void scheduleEnd(const std::optional<async::Duration>& delay)
    {
        if (!delay) return;
        const async::TimePoint end = clock_->now() + *delay;
        if (!endsAt_ || end < *endsAt_) endsAt_ = end;
    }

    const async::Executor* clock_;
    platform::ProcessIdentifier processIdentifier_;
    std::string bundleIdentifier_;
    std::optional<std::filesystem::path> bundleURL_;
    std::optional<async::TimePoint> endsAt_;
};

// A workspace that records what it is asked and answers as the test sets up.
class FakeWorkspace final : public platform::Workspace {
public:
    struct OpenRequest {
        std::filesystem::path applicationURL;
        platform::OpenConfiguration configuration;
    };

    platform::ProcessIdentifier currentProcess = 100;
    // The process of the application in front; none: no application is.
    std::optional<platform::ProcessIdentifier> frontmostProcess;
    // Called at every query of the frontmost application, e.g. to check where it is asked.
    std::function<void()> onFrontmostQuery;
    std::vector<std::shared_ptr<FakeRunningApplication>> applications;

    // The answer to openApplication, given at once unless `holdOpenAnswers` is set (then it is
    // kept in `pendingOpenAnswers` for the test to give).
    std::shared_ptr<platform::RunningApplication> launchedApplication;
    std::error_code launchError;
    bool holdOpenAnswers = false;
    std::vector<OpenCompletion> pendingOpenAnswers;

    std::vector<OpenRequest> openRequests;
    std::vector<std::vector<std::filesystem::path>> revealedSelections;
    std::vector<std::filesystem::path> ejectedVolumes;
    std::vector<std::filesystem::path> trashedItems;

    platform::ProcessIdentifier currentProcessIdentifier() const override { return currentProcess; }

    std::optional<platform::ProcessIdentifier> frontmostApplicationProcessIdentifier() const override
    {
        if (onFrontmostQuery) onFrontmostQuery();
        return frontmostProcess;
    }

    std::vector<std::shared_ptr<platform::RunningApplication>> runningApplications(
        std::string_view bundleIdentifier) const override
    {
        std::vector<std::shared_ptr<platform::RunningApplication>> result;
        for (const auto& application : applications) {
            if (application->bundleIdentifier() == bundleIdentifier && !application->isTerminated())
                result.push_back(application);
        }
        return result;
    }

    void openApplication(const std::filesystem::path& applicationURL, const platform::OpenConfiguration& configuration,
                         OpenCompletion completion) override
    {
        openRequests.push_back({applicationURL, configuration});
        if (holdOpenAnswers)
            pendingOpenAnswers.push_back(std::move(completion));
        else
            completion(launchedApplication, launchError);
    }

    void activateFileViewerSelecting(const std::vector<std::filesystem::path>& urls) override
    {
        revealedSelections.push_back(urls);
    }

    std::error_code unmountAndEjectDevice(const std::filesystem::path& volumeURL) override
    {
        ejectedVolumes.push_back(volumeURL);
        return {};
    }

    std::error_code moveToTrash(const std::filesystem::path& url) override
    {
        trashedItems.push_back(url);
        return {};
    }
};

} // namespace orvane::testing
