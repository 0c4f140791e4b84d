// The Wayland adapters against a real headless sway: the clipboard through data-control (a paste
// into a Qt text field, the user's clipboard put back or another copy kept, a paste nobody reads)
// and the focused window through the foreign-toplevel list; a whole dictation of the program into
// a Wayland field. Every process runs as the tests' unprivileged user.
#include "support/ChildProcess.h"
#include "support/RunOrvane.h"
#include "support/SkipOrFail.h"
#include "support/desktop/SwayEnvironment.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <sys/types.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace orvane::testing {
namespace {

using nlohmann::json;

constexpr std::chrono::seconds waitLimit{10};
constexpr std::chrono::milliseconds waitPoll{20};
constexpr const char* fieldAppId = "orvane_test_text_field";

std::string contents(const std::filesystem::path& path)
{
    std::ifstream file(path);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

bool eventually(const std::function<bool()>& holds, std::chrono::milliseconds limit = waitLimit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!holds()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(waitPoll);
    }
    return true;
}

// A descriptor for a child's standard stream; closed with the object.
class StreamFile {
public:
    StreamFile(const std::filesystem::path& path, int flags) : fd_(::open(path.c_str(), flags | O_CLOEXEC, 0644)) {}
    ~StreamFile()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    StreamFile(const StreamFile&) = delete;
    StreamFile& operator=(const StreamFile&) = delete;
    [[nodiscard]] int fd() const noexcept { return fd_; }

private:
    int fd_;
};

class WaylandAdapterTest : public SwayTest {
protected:
    void TearDown() override
    {
        fields_.clear();
        if (HasFailure()) std::cerr << "sway's log:\n" << SwayEnvironment::log();
        // The next test starts on an empty desktop, as the toplevel list it checks counts windows.
        EXPECT_TRUE(SwayEnvironment::waitForNoFocus()) << "a window outlived its test";
    }

    // A file of this test in the user's home: tests of one process share the session.
    [[nodiscard]] std::filesystem::path file(const std::string& name) const
    {
        // A parameterised test's name holds a slash before its parameter's.
        std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(test.begin(), test.end(), '/', '-');
        return SwayEnvironment::user().home() / (test + "-" + name);
    }

    // Starts the test client with `arguments`, `input` on its stdin, its reports to `output`.
    std::unique_ptr<ChildProcess> startClient(const std::vector<std::string>& arguments, const std::string& output,
                                              const std::string& input = {})
    {
        const auto in = file(output + ".in");
        std::ofstream(in, std::ios::binary) << input;
        const StreamFile stdinFile(in, O_RDONLY);
        const StreamFile stdoutFile(file(output), O_WRONLY | O_CREAT | O_TRUNC);
        std::vector<std::string> line{ORVANE_TEST_WAYLAND_CLIENT};
        line.insert(line.end(), arguments.begin(), arguments.end());
        return std::make_unique<ChildProcess>(SwayEnvironment::command(line, {"QT_QPA_PLATFORM=wayland"}),
                                              std::vector<std::pair<int, int>>{{0, stdinFile.fd()}, {1, stdoutFile.fd()}});
    }

    // The first report of a client started with startClient, once it has made it.
    std::optional<json> reportOf(const std::string& output) const
    {
        std::string text;
        if (!eventually([&] { return (text = contents(file(output))).find('\n') != std::string::npos; })) return std::nullopt;
        return json::parse(text.substr(0, text.find('\n')));
    }

    // Runs the client to its end; its report.
    json runClient(const std::vector<std::string>& arguments)
    {
        const std::string output = "run-" + std::to_string(++runs_);
        const auto client = startClient(arguments, output);
        EXPECT_EQ(client->wait(waitLimit), 0) << "the client failed: " << arguments.front();
        return reportOf(output).value_or(json());
    }

    // The toplevel list as a client whose own app id is `ownAppId` sees it.
    json windows(const std::string& ownAppId = "app.orvane.Orvane") { return runClient({"windows", ownAppId}); }

    // Starts a Qt text field titled `name` on sway's Wayland and waits until it is the focused
    // window; its entry in the toplevel list.
    json openTextField(const std::string& name)
    {
        fields_.push_back(std::make_unique<ChildProcess>(SwayEnvironment::command(
            {ORVANE_TEST_TEXT_FIELD, file(name).string(), file(name + ".ready").string(), "-qwindowtitle", name},
            {"QT_QPA_PLATFORM=wayland"})));
        json focused;
        const bool isFront = eventually([&] {
            const json listed = windows();
            if (!listed["windows"].is_array() || listed["windows"].empty()) return false;
            focused = listed["windows"][0];
            return focused["isActivated"] == true && focused["title"] == name &&
                   std::filesystem::exists(file(name + ".ready"));
        });
        EXPECT_TRUE(isFront) << "the text field never became the focused window";
        return focused;
    }

    // Puts another program's copy on the clipboard: a plain text and an HTML text.
    std::unique_ptr<ChildProcess> copyToClipboard(const std::string& plain, const std::string& html,
                                                  const std::string& name = "copy")
    {
        const auto ready = file(name + ".ready");
        auto owner = startClient({"copy", plain, html, ready.string()}, name);
        EXPECT_TRUE(eventually([&] { return std::filesystem::exists(ready); })) << "the copy never owned the clipboard";
        return owner;
    }

    std::vector<std::unique_ptr<ChildProcess>> fields_;
    int runs_ = 0;
};

TEST_F(WaylandAdapterTest, BatchPasteTypesMixedTextExactlyAndPutsTheUserClipboardBack)
{
    const std::string text = "今日は Wayland の clipboard で貼り付けます。\n"
                             "Orvane は「音声入力」を sway 1.7 に届け、😀 も ｶﾀｶﾅ も ASCII も exact です。";
    openTextField("field");
    const auto owner = copyToClipboard("ユーザーのコピー user's copy", "<b>ユーザー</b>");

    const auto paster = startClient({"paste"}, "paste", text);
    const auto pasted = reportOf("paste");
    ASSERT_TRUE(pasted) << "the paste never ended";
    EXPECT_EQ((*pasted)["inserted"], true) << pasted->dump();
    std::cout << "paste took " << (*pasted)["milliseconds"] << " ms\n";

    EXPECT_TRUE(eventually([&] { return contents(file("field")) == text; }))
        << "the field holds \"" << contents(file("field")) << "\"";
    const json clipboard = runClient({"clipboard"});
    EXPECT_EQ(clipboard["data"]["text/plain;charset=utf-8"], "ユーザーのコピー user's copy") << clipboard.dump();
    EXPECT_EQ(clipboard["data"]["text/html"], "<b>ユーザー</b>") << clipboard.dump();
}

TEST_F(WaylandAdapterTest, InsertCommandPastesIntoAWaylandFieldAndPutsTheUserClipboardBack)
{
    const std::string text = "orvane insert で貼る「日本語」と English、😀 も。\n二行目";
    openTextField("field");
    const auto owner = copyToClipboard("ユーザーのコピー", "<b>ユーザー</b>");

    const RunOutcome pasted = runCommand(
        SwayEnvironment::command({orvaneExecutable(), "insert", "--method", "clipboard-command-v"},
                                 {"QT_QPA_PLATFORM=wayland"}),
        text);
    ASSERT_EQ(pasted.exitCode, 0) << pasted.errors;

    EXPECT_TRUE(eventually([&] { return contents(file("field")) == text; }))
        << "the field holds \"" << contents(file("field")) << "\"";
    json clipboard;
    EXPECT_TRUE(eventually([&] {
        clipboard = runClient({"clipboard"});
        return clipboard["data"]["text/plain;charset=utf-8"] == "ユーザーのコピー";
    })) << clipboard.dump();
    EXPECT_EQ(clipboard["data"]["text/html"], "<b>ユーザー</b>") << clipboard.dump();
}

TEST_F(WaylandAdapterTest, ACopyWhileThePasteSettlesIsKeptRatherThanTheUserClipboardPutBack)
{
    const std::string text = "貼り付けた text";
    openTextField("field");
    const auto owner = copyToClipboard("ユーザーのコピー", "<b>ユーザー</b>");

    const auto paster = startClient({"paste"}, "paste", text);
    // The field has read the text: the old contents come back half a second later, unless
    // another copy comes first.
    ASSERT_TRUE(eventually([&] { return contents(file("field")) == text; }));
    const auto later = copyToClipboard("後のコピー later copy", "<i>後</i>", "later");
    ASSERT_EQ(contents(file("paste")), "") << "the paste had ended before the later copy: nothing was tested";
    const auto pasted = reportOf("paste");
    ASSERT_TRUE(pasted) << "the paste never ended";
    EXPECT_EQ((*pasted)["inserted"], true) << pasted->dump();

    const json clipboard = runClient({"clipboard"});
    EXPECT_EQ(clipboard["data"]["text/plain;charset=utf-8"], "後のコピー later copy") << clipboard.dump();
}

TEST_F(WaylandAdapterTest, PasteThatNobodyReadsIsNotDeliveredAndLeavesTheTextOnTheClipboard)
{
    // No window at all: the paste key reaches nobody, so nobody asks for the text.
    const auto owner = copyToClipboard("ユーザーのコピー", "<i>copy</i>");

    const auto paster = startClient({"paste"}, "paste", "届かない text");
    const auto pasted = reportOf("paste");
    ASSERT_TRUE(pasted) << "the paste never ended";
    EXPECT_EQ((*pasted)["inserted"], false) << pasted->dump();

    const json clipboard = runClient({"clipboard"});
    EXPECT_EQ(clipboard["data"]["text/plain;charset=utf-8"], "届かない text") << clipboard.dump();
    EXPECT_FALSE(clipboard["data"].contains("text/html")) << clipboard.dump();
}

TEST_F(WaylandAdapterTest, ToplevelListNamesTheFocusedWindowAsTargetAndKnowsOurOwnAppId)
{
    openTextField("first");

    const json seen = windows("app.orvane.Orvane");
    ASSERT_EQ(seen["windows"].size(), 1U) << seen.dump();
    const json field = seen["windows"][0];
    EXPECT_EQ(field["appId"], fieldAppId);
    EXPECT_EQ(field["title"], "first");
    EXPECT_EQ(seen["target"]["windowNumber"], field["windowNumber"]) << seen.dump();
    EXPECT_EQ(seen["target"]["processIdentifier"], field["application"]) << seen.dump();
    EXPECT_EQ(seen["frontmost"], field["application"]) << seen.dump();
    EXPECT_LE(field["application"].get<int>(), -2) << "a stand-in never names a real process";

    // The field's app id as ours: the frontmost application is this process, and no target.
    const json own = windows(fieldAppId);
    EXPECT_EQ(own["frontmost"], own["ownProcess"]) << own.dump();
    EXPECT_TRUE(own["target"].is_null()) << own.dump();

    // A second window takes the focus: it is the target now, and the first comes right after.
    openTextField("second");
    const json after = windows();
    ASSERT_EQ(after["windows"].size(), 2U) << after.dump();
    EXPECT_EQ(after["windows"][0]["title"], "second") << after.dump();
    EXPECT_EQ(after["target"]["windowNumber"], after["windows"][0]["windowNumber"]) << after.dump();
    EXPECT_EQ(after["windows"][1]["title"], "first") << after.dump();
    EXPECT_EQ(after["windows"][1]["isActivated"], false) << after.dump();
}

struct DictationCase {
    const char* name;
    const char* inputTiming;
};

void PrintTo(const DictationCase& dictation, std::ostream* out)
{
    *out << dictation.inputTiming;
}

// The whole program (`orvane` without arguments) in the session, driven as a Wayland desktop's key
// binding drives it: `orvane hotkey press` and `release`. Its own windows are XWayland's, its
// microphone and recogniser replay the sample recording, and what it dictates goes to the focused
// Wayland window.
class WaylandDictationTest : public WaylandAdapterTest, public ::testing::WithParamInterface<DictationCase> {
protected:
    void TearDown() override
    {
        if (application_) {
            EXPECT_EQ(orvane({"quit"}), 0);
            EXPECT_EQ(application_->wait(waitLimit), 0);
            application_.reset();
        }
        WaylandAdapterTest::TearDown();
    }

    // The settings the program starts with: `entries` inside the plist's dictionary, in a home of
    // this test's own.
    void writeSettings(const std::string& entries)
    {
        const auto settings = home_ / ".config" / "app.orvane.Orvane";
        std::filesystem::create_directories(settings);
        std::ofstream(settings / "defaults.plist") << R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>)" << entries << "</dict></plist>\n";
        for (const auto& entry : std::filesystem::recursive_directory_iterator(home_))
            ASSERT_EQ(::chown(entry.path().c_str(), SwayEnvironment::user().uid(), static_cast<gid_t>(-1)), 0);
        ASSERT_EQ(::chown(home_.c_str(), SwayEnvironment::user().uid(), static_cast<gid_t>(-1)), 0);
    }

    [[nodiscard]] std::vector<std::string> variables() const
    {
        const std::filesystem::path samples =
            std::filesystem::path(std::getenv("ORVANE_SOURCE_DIR")) / "resources" / "samples";
        return {"DISPLAY=" + xDisplay_,
                "HOME=" + home_.string(),
                "LANG=C.UTF-8",
                "XDG_CURRENT_DESKTOP=",
                "ORVANE_REPLAY_AUDIO=" + (samples / "tenki.wav").string(),
                "ORVANE_REPLAY_RESULTS=" + (samples / "tenki.json").string()};
    }

    void start()
    {
        application_ = std::make_unique<ChildProcess>(SwayEnvironment::command({orvaneExecutable()}, variables()));
    }

    // Runs `orvane arguments` in the session to its end; its exit code.
    [[nodiscard]] int orvane(const std::vector<std::string>& arguments) const
    {
        std::vector<std::string> line{orvaneExecutable()};
        line.insert(line.end(), arguments.begin(), arguments.end());
        return runCommand(SwayEnvironment::command(line, variables())).exitCode;
    }

    // The recording overlay is on XWayland's screen: with the onboarding done and the session's
    // notice seen, it is the program's one visible window.
    [[nodiscard]] bool overlayShown() const
    {
        return runCommand(SwayEnvironment::command({"xdotool", "search", "--onlyvisible", "--class", "^Orvane$"},
                                                   {"DISPLAY=" + xDisplay_}))
                   .exitCode == 0;
    }

    std::string xDisplay_ = SwayEnvironment::xDisplay();
    std::filesystem::path home_ = file("home");

private:
    std::unique_ptr<ChildProcess> application_;
};

TEST_P(WaylandDictationTest, TheRemoteControlDrivesADictationIntoTheFocusedWaylandField)
{
    if (xDisplay_.empty()) ORVANE_SKIP_OR_FAIL_UNDER_CI("sway has no XWayland for the program's windows");
    const std::string spoken = "今日は、いい天気ですね。";
    writeSettings("<key>onboarding.completed</key><true/>"
                  "<key>notice.wayland.shown</key><true/>"
                  "<key>notice.wayland.typing.shown</key><true/>"
                  "<key>settings.inputTiming</key><string>" +
                  std::string(GetParam().inputTiming) + "</string>");
    openTextField("field");
    const auto owner = copyToClipboard("ユーザーのコピー", "<b>ユーザー</b>");
    start();

    // A press that reaches the program before it has started is dropped: press until the overlay
    // shows; the release of a dropped press is ignored.
    const auto pressed = std::chrono::steady_clock::now();
    bool shown = false;
    for (int attempt = 0; attempt < 10 && !shown; ++attempt) {
        if (orvane({"hotkey", "press"}) == 0 && eventually([&] { return overlayShown(); }, std::chrono::seconds(3)))
            shown = true;
        else
            (void)orvane({"hotkey", "release"});
    }
    ASSERT_TRUE(shown) << "no overlay after orvane hotkey press";
    std::cout << "the overlay showed after "
              << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - pressed).count()
              << " ms\n";

    // The sample lasts a little over three seconds.
    std::this_thread::sleep_for(std::chrono::seconds(4));
    const auto released = std::chrono::steady_clock::now();
    EXPECT_EQ(orvane({"hotkey", "release"}), 0);
    EXPECT_TRUE(eventually([&] { return contents(file("field")) == spoken; }, std::chrono::seconds(20)))
        << "the field holds \"" << contents(file("field")) << "\"";
    std::cout << "the text arrived "
              << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - released).count()
              << " ms after the release\n";
    json clipboard;
    EXPECT_TRUE(eventually([&] {
        clipboard = runClient({"clipboard"});
        return clipboard["data"]["text/plain;charset=utf-8"] == "ユーザーのコピー";
    })) << clipboard.dump();
    EXPECT_EQ(clipboard["data"]["text/html"], "<b>ユーザー</b>") << clipboard.dump();
    EXPECT_TRUE(eventually([&] { return !overlayShown(); }));
}

INSTANTIATE_TEST_SUITE_P(InputTimings, WaylandDictationTest,
                         ::testing::Values(DictationCase{"Streaming", "streaming"}, DictationCase{"Batch", "batch"}),
                         [](const ::testing::TestParamInfo<DictationCase>& param) {
                             return std::string(param.param.name);
                         });

} // namespace
} // namespace orvane::testing
