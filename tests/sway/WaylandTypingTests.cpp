#include "support/ChildProcess.h"
#include "support/RunOrvane.h"
#include "support/desktop/SwayEnvironment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

namespace orvane::testing {
namespace {

using namespace std::chrono_literals;

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A Qt text field of another process on Wayland's own platform, in the sway session: it writes
// its whole text to a file after every change. Made once the compositor has given it the keyboard
// focus (it is the only window).
class WaylandTextField {
public:
    explicit WaylandTextField(const std::string& name)
        : output_(SwayEnvironment::user().home() / (name + ".typed")), ready_(SwayEnvironment::user().home() / (name + ".ready"))
    {
        std::filesystem::remove(output_);
        std::filesystem::remove(ready_);
        process_ = std::make_unique<ChildProcess>(
            SwayEnvironment::command({ORVANE_TEST_TEXT_FIELD, output_.string(), ready_.string()},
                                     {"QT_QPA_PLATFORM=wayland"}));
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (readFile(ready_).empty()) {
            if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("the Qt field did not start");
            std::this_thread::sleep_for(20ms);
        }
        if (!SwayEnvironment::waitForFocus(process_->pid())) throw std::runtime_error("the Qt field has no focus");
    }

    // The field's text once it is `expected`, or once it has not changed for `quiet`: a Qt field
    // that saves its text after every key falls seconds behind a burst of hundreds.
    [[nodiscard]] std::string textOnce(const std::string& expected, std::chrono::milliseconds quiet = 5s) const
    {
        std::string text = readFile(output_);
        auto changed = std::chrono::steady_clock::now();
        while (text != expected && std::chrono::steady_clock::now() - changed < quiet) {
            std::this_thread::sleep_for(20ms);
            std::string now = readFile(output_);
            if (now != text) {
                text = std::move(now);
                changed = std::chrono::steady_clock::now();
            }
        }
        return text;
    }

private:
    std::filesystem::path output_;
    std::filesystem::path ready_;
    std::unique_ptr<ChildProcess> process_;
};

// Types `text` with `orvane insert` as the session's user.
RunOutcome insert(const std::string& text)
{
    return runCommand(SwayEnvironment::command({orvaneExecutable(), "insert", "--method", "unicode-keyboard-events"}),
                      text);
}

std::string benchmarkText()
{
    const char* source = std::getenv("ORVANE_SOURCE_DIR");
    return readFile(std::filesystem::path(source != nullptr ? source : ".") / "bench" / "typing" / "text.txt");
}

class WaylandTypingTest : public SwayTest {};

TEST_F(WaylandTypingTest, LongMixedJapaneseAndLatinTextArrivesExactlyInEveryRun)
{
    const std::string text = benchmarkText();
    ASSERT_GT(text.size(), 400U);
    constexpr int runs = 20;
    int exact = 0;
    for (int run = 0; run < runs; ++run) {
        const WaylandTextField field("run" + std::to_string(run));
        const RunOutcome typed = insert(text);
        ASSERT_EQ(typed.exitCode, 0) << typed.errors;
        const std::string arrived = field.textOnce(text);
        EXPECT_EQ(arrived, text) << "run " << run;
        exact += arrived == text;
    }
    EXPECT_EQ(exact, runs);
}

struct TypingCase {
    const char* name;
    std::string text;
};

class WaylandTypingCaseTest : public SwayTest, public ::testing::WithParamInterface<TypingCase> {};

TEST_P(WaylandTypingCaseTest, ArrivesExactly)
{
    const WaylandTextField field(GetParam().name);
    const RunOutcome typed = insert(GetParam().text);
    ASSERT_EQ(typed.exitCode, 0) << typed.errors;
    EXPECT_EQ(field.textOnce(GetParam().text), GetParam().text);
}

// More distinct characters than one keymap has keys, each once, then all again in reverse.
std::string manyDistinctCharacters()
{
    std::u32string forward;
    for (char32_t c = 0x4E00; c < 0x4E00 + 130; ++c) forward += c;
    const std::u32string all = forward + std::u32string(forward.rbegin(), forward.rend());
    std::string utf8;
    for (const char32_t c : all) {
        utf8 += static_cast<char>(0xE0 | (c >> 12));
        utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        utf8 += static_cast<char>(0x80 | (c & 0x3F));
    }
    return utf8;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, WaylandTypingCaseTest,
    ::testing::Values(TypingCase{"JapaneseFirst", "日本語から始まる文"},
                      TypingCase{"ManyDistinctCharacters", manyDistinctCharacters()},
                      TypingCase{"LineBreaksAndTabs", "一行目\n二行目\tタブの後"},
                      TypingCase{"BeyondTheBasicPlane", "絵文字😀と𠮷野家"},
                      TypingCase{"RepeatedCharacters", "ーーーーあああaaa。。。"}),
    [](const ::testing::TestParamInfo<TypingCase>& param) { return std::string(param.param.name); });

} // namespace
} // namespace orvane::testing
