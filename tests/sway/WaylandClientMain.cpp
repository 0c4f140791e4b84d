// A client of the Wayland adapters for the sway tests, run as the tests' unprivileged user like
// every process of those tests. It writes one JSON object to stdout per report.
//
//   orvane_test_wayland_client copy PLAIN HTML READY
//       owns the clipboard with PLAIN as text and HTML as text/html until another client takes
//       it; READY is written once it is owned
//   orvane_test_wayland_client paste
//       pastes stdin with the clipboard insertion, the paste key pressed by wtype; reports
//       {"inserted":true} or {"inserted":false,"error":…}, with "milliseconds", then serves the
//       clipboard for as long as it owns it
//   orvane_test_wayland_client clipboard
//       reports {"types":[…],"data":{type:text,…}}
//   orvane_test_wayland_client windows OWN_APP_ID
//       reports {"windows":[{"windowNumber","appId","title","isActivated","application"}…] or
//       null, "frontmost": pid or null, "target": {"processIdentifier","windowNumber"} or null}
#include "async/Background.h"
#include "async/RunLoop.h"
#include "async/Spawn.h"
#include "async/ThreadPool.h"
#include "insertion/ClipboardTextInsertion.h"
#include "pipeline/FrontmostInsertionTarget.h"
#include "platform/wayland/WaylandClientThread.h"
#include "platform/wayland/WaylandDataControlPasteboard.h"
#include "platform/wayland/WaylandPasteDelivery.h"
#include "platform/wayland/WaylandToplevelWindowList.h"
#include "platform/wayland/WaylandToplevelWorkspace.h"
#include "platform/wayland/WaylandToplevels.h"
#include "support/ChildProcess.h"
#include "support/FakeAccessibility.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace orvane;
using nlohmann::json;

// Polling period for serveWhileOwned: ownership is checked 20 times a second, so the process ends
// at most about 50 ms after another client takes the clipboard.
constexpr std::chrono::milliseconds servingCheckInterval{50};

void report(const json& object)
{
    // std::endl flushes, so whoever reads stdout gets each JSON line as soon as it is written
    // rather than when the process ends.
    std::cout << object.dump() << std::endl;
}

// Blocks the calling thread in servingCheckInterval steps while ownsContents() holds, keeping this
// process alive as the clipboard's owner; it returns at once if the pasteboard is not the owner.
void serveWhileOwned(const platform::WaylandDataControlPasteboard& pasteboard)
{
    while (pasteboard.ownsContents()) std::this_thread::sleep_for(servingCheckInterval);
}

// Keyboard event source that only stores a user data value and stamps it on every event it makes;
// createKeyboardEvent never fails, and other fields are left empty.
class Source final : public platform::KeyboardEventSource {
public:
    void setUserData(std::int64_t userData) override { userData_ = userData; }
    [[nodiscard]] std::int64_t userData() const override { return userData_; }
    [[nodiscard]] std::optional<platform::SyntheticKeyboardEvent> createKeyboardEvent(std::uint16_t keyCode,
                                                                                   bool isKeyDown) override
    {
        return platform::SyntheticKeyboardEvent{keyCode, isKeyDown, {}, std::nullopt, userData_};
    }

private:
    std::int64_t userData_ = 0;
};

// Presses Control-V with wtype, standing in for the program's own virtual keyboard: pastes only.
class WtypePaster final : public platform::KeyboardEventPoster {
public:
    // Keeps only a reference to `background`, so the executor must outlive the paster; in paste()
    // the pool is declared before the paster, which meets this.
    explicit WtypePaster(async::Executor& background) : background_(background) {}

    [[nodiscard]] std::unique_ptr<platform::KeyboardEventSource> createEventSource(platform::EventSourceStateID) override
    {
        return std::make_unique<Source>();
    }
    // Both general posting calls fail with deliveryFailed every time, so only postPaste can
    // deliver anything.
    async::Task<platform::KeyboardEventDelivery> postToProcess(platform::KeyboardEventTarget,
                                                               std::vector<platform::SyntheticKeyboardEvent>) override
    {
        co_return platform::KeyboardEventDelivery{platform::KeyboardEventError::deliveryFailed, {}};
    }
    async::Task<platform::KeyboardEventDelivery> post(platform::EventTapLocation,
                                                      std::vector<platform::SyntheticKeyboardEvent>) override
    {
        co_return platform::KeyboardEventDelivery{platform::KeyboardEventError::deliveryFailed, {}};
    }
    // Ignores the requested shortcut and always sends Control-V: wtype holds ctrl (-M), types v,
    // then releases ctrl (-m). The command runs on the background executor so the awaiting
    // coroutine's loop is not blocked; a non-zero exit status becomes deliveryFailed and zero
    // gives a default, error-free delivery.
    async::Task<platform::KeyboardEventDelivery> postPaste(platform::PasteShortcut) override
    {
        auto pressControlV = [] { return testing::run({"wtype", "-M", "ctrl", "v", "-m", "ctrl"}); };
        const int status = co_await async::runInBackground(background_, std::move(pressControlV));
        if (status != 0) co_return platform::KeyboardEventDelivery{platform::KeyboardEventError::deliveryFailed, {}};
        co_return platform::KeyboardEventDelivery{};
    }
    // Completes at once: once wtype has exited there is nothing further to wait for.
    async::Task<void> whenHandled() override { co_return; }

private:
    async::Executor& background_;
};

// Takes the clipboard with one item in two representations, the UTF-8 plain text and the HTML,
// then signals through the READY file and serves until another client takes ownership; it returns
// 0 in that case.
int copy(const std::string& plain, const std::string& html, const std::string& ready)
{
    const auto connection = std::make_shared<platform::WaylandClientThread>();
    platform::WaylandDataControlPasteboard pasteboard(connection);
    pasteboard.clearContents();
    pasteboard.writeItems({{{"text/plain;charset=utf-8", {plain.begin(), plain.end()}},
                            {"text/html", {html.begin(), html.end()}}}});
    // Owned once the compositor has announced it.
    (void)pasteboard.changeCount();
    // Written only after changeCount() returns, so a test waiting for the file may treat the
    // clipboard as owned; the temporary stream closes at the end of the statement, flushing
    // "owned" to disk.
    std::ofstream(ready) << "owned";
    serveWhileOwned(pasteboard);
    return 0;
}

// Any std::exception from insert becomes {"inserted":false,"error":message}. The elapsed time is
// measured on both paths, and the loop is stopped last, so loop.run() in paste() returns only once
// `outcome` is complete.
async::Task<void> pasteAndStop(speech::TextInsertionMethod& insertion, std::string text, async::RunLoop& loop,
                               json& outcome)
{
    const auto started = std::chrono::steady_clock::now();
    try {
        co_await insertion.insert(std::move(text));
        outcome["inserted"] = true;
    } catch (const std::exception& e) {
        outcome["inserted"] = false;
        outcome["error"] = e.what();
    }
    outcome["milliseconds"] =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    loop.stop();
}

int paste()
{
    // Reads stdin up to EOF, so the caller must close stdin or pasting never starts; empty input
    // is passed on as empty text.
    const std::string text{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    const auto connection = std::make_shared<platform::WaylandClientThread>();
    platform::WaylandDataControlPasteboard pasteboard(connection);
    const platform::WaylandToplevels toplevels(connection, {});
    // A single worker thread, shared by WtypePaster for running wtype and by the insertion.
    async::ThreadPool background(1);
    WtypePaster keys(background);
    // Target lookup for the paste: the app id of the first listed toplevel, and only if that
    // window is activated. No list, an empty list or an inactive first window gives nullopt. For
    // example, [{appId "a", inactive}, {appId "b", active}] gives nullopt, not "b".
    platform::WaylandPasteDelivery poster(keys, pasteboard, [&toplevels]() -> std::optional<std::string> {
        const auto windows = toplevels.windows();
        if (!windows || windows->empty() || !windows->front().isActivated) return std::nullopt;
        return windows->front().appId;
    });
    testing::FakeAccessibility accessibility;
    async::RunLoop loop;
    // The paste-key rules callback returns no rules on every call.
    insertion::ClipboardTextInsertion insertion(pasteboard, poster, accessibility, loop, background,
                                                [] { return std::vector<platform::PasteKeyRule>{}; });
    json outcome;
    // The spawned task's handle is held for the rest of paste(); loop.run() blocks until
    // pasteAndStop calls loop.stop().
    const auto pasting = async::spawn(loop, pasteAndStop(insertion, text, loop, outcome));
    loop.run();
    // Reported before serveWhileOwned, so the test can read the result while this process may
    // still own the clipboard.
    report(outcome);
    serveWhileOwned(pasteboard);
    return 0;
}

// Reads only item 0. A type whose data() returns nothing is still listed in "types" but is absent
// from "data"; the bytes are copied into the string unchanged.
int clipboard()
{
    const auto connection = std::make_shared<platform::WaylandClientThread>();
    const platform::WaylandDataControlPasteboard pasteboard(connection);
    json data = json::object();
    const std::vector<std::string> types = pasteboard.types(0);
    for (const std::string& type : types) {
        if (const auto bytes = pasteboard.data(0, type)) data[type] = std::string(bytes->begin(), bytes->end());
    }
    report({{"types", types}, {"data", data}});
    return 0;
}

int windows(const std::string& ownAppId)
{
    const auto connection = std::make_shared<platform::WaylandClientThread>();
    // The same toplevels object, given this process's own app id, feeds both the workspace and the
    // window list, so the three reports below come from one view.
    const auto toplevels = std::make_shared<const platform::WaylandToplevels>(connection, std::vector{ownAppId});
    const platform::WaylandToplevelWorkspace workspace(toplevels);
    const platform::WaylandToplevelWindowList windowList(toplevels);
    // Stays null when windows() gives no list; becomes an empty array when the list exists but is
    // empty.
    json listed = nullptr;
    if (const auto windows = toplevels->windows()) {
        listed = json::array();
        for (const auto& window : *windows) {
            listed.push_back({{"windowNumber", window.windowNumber}, {"appId", window.appId}, {"title", window.title},
                              {"isActivated", window.isActivated}, {"application", window.application}});
        }
    }
    json frontmost = nullptr;
    if (const auto process = workspace.frontmostApplicationProcessIdentifier()) frontmost = *process;
    json target = nullptr;
    // "target" stays null when FrontmostInsertionTarget::current finds no target.
    if (const auto current = pipeline::FrontmostInsertionTarget::current(workspace, windowList)) {
        target = {{"processIdentifier", current->processIdentifier}, {"windowNumber", current->windowNumber}};
    }
    // Beyond the fields listed in the usage text, the report also carries "ownProcess", the
    // workspace's identifier for this process.
    report({{"windows", listed}, {"frontmost", frontmost}, {"target", target}, {"ownProcess", workspace.currentProcessIdentifier()}});
    return 0;
}

} // namespace

// Dispatches on the exact argument count together with the first word, so a known word with the
// wrong count, such as "windows" with no app id, falls through to return 2. A std::exception from
// any mode is printed to stderr and gives exit status 1.
int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    try {
        if (arguments.size() == 4 && arguments[0] == "copy") return copy(arguments[1], arguments[2], arguments[3]);
        if (arguments.size() == 1 && arguments[0] == "paste") return paste();
        if (arguments.size() == 1 && arguments[0] == "clipboard") return clipboard();
        if (arguments.size() == 2 && arguments[0] == "windows") return windows(arguments[1]);
    } catch (const std::exception& e) {
        std::cerr << "orvane_test_wayland_client: " << e.what() << '\n';
        return 1;
    }
    return 2;
}
