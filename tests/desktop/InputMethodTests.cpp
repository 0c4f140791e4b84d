#include "desktop/DesktopPeers.h"
#include "desktop/InputMethodSession.h"
#include "support/desktop/DesktopTest.h"
#include "support/RunOrvane.h"
#include "support/SkipOrFail.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace orvane::cli {
namespace {

using testing::ExternalTextField;
using testing::InputMethodFramework;
using testing::InputMethodSession;

// A dictation's pieces, as streaming timing types them: Japanese and Latin text, digits,
// punctuation and spaces, every one of which Mozc in hiragana would compose.
const std::vector<std::string> pieces{"abc あいう ", "123 test, ", "テスト.", " Mozc と fcitx5、漢字 ok"};

std::string joined(const std::vector<std::string>& parts)
{
    std::string text;
    for (const auto& part : parts) text += part;
    return text;
}

// How many dictations a test types: ORVANE_IME_RUNS when set (the README's table is measured
// with 20 and more).
int runCount()
{
    const char* runs = std::getenv("ORVANE_IME_RUNS");
    return runs ? std::max(1, std::atoi(runs)) : 3;
}

// A field of a toolkit through a framework running Mozc, as the throwaway user, and the
// dictations `orvane insert` types into it.
class InputMethodField
    : public testing::DesktopTest,
      public ::testing::WithParamInterface<std::tuple<InputMethodFramework, ExternalTextField::Toolkit>> {
protected:
    void SetUp() override
    {
        try {
            session = std::make_unique<InputMethodSession>(std::get<0>(GetParam()), display);
        } catch (const std::runtime_error& error) {
            ORVANE_SKIP_OR_FAIL_UNDER_CI(error.what());
        }
        field = session->openField(std::get<1>(GetParam()));
    }

    // Types `text` as `orvane insert` does, as the user in the session; its exit code.
    int insert(const std::string& text) const
    {
        return testing::runCommand(
                   session->command({testing::orvaneExecutable(), "insert", "--method", "unicode-keyboard-events"}),
                   text)
            .exitCode;
    }

    void clearField()
    {
        xdotool({"key", "ctrl+a", "BackSpace"});
        ASSERT_TRUE(testing::eventually([&] { return field->text().empty(); })) << field->text();
    }

    // Types the pieces of a dictation into the emptied field runCount() times; expects the field
    // to hold the whole text with nothing composing after every one, and tells how many did and
    // what arrived in the others.
    void typeEveryDictationExactly()
    {
        const std::string expected = joined(pieces);
        const int runs = runCount();
        int exact = 0;
        std::chrono::milliseconds slowestPiece{};
        std::chrono::milliseconds allPieces{};
        std::vector<std::string> wrong;
        for (int run = 0; run < runs; ++run) {
            ASSERT_NO_FATAL_FAILURE(clearField());
            for (const std::string& piece : pieces) {
                const auto started = std::chrono::steady_clock::now();
                ASSERT_EQ(insert(piece), 0);
                const auto took =
                    std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
                slowestPiece = std::max(slowestPiece, took);
                allPieces += took;
            }
            if (testing::eventually([&] { return field->text() == expected && field->preedit().empty(); },
                                    std::chrono::seconds(5))) {
                ++exact;
            } else {
                wrong.push_back(field->text() + " [composing: " + field->preedit() + "]");
                xdotool({"key", "Escape"});
            }
        }
        // A piece's time is a whole run of `orvane insert`, the program's start included.
        std::cout << "exact " << exact << " of " << runs << ", piece "
                  << allPieces.count() / (runs * std::ssize(pieces)) << " ms on average, " << slowestPiece.count()
                  << " ms at most\n";
        for (const auto& text : wrong) std::cout << "  arrived: " << text << "\n";
        EXPECT_EQ(exact, runs);
    }

    std::unique_ptr<InputMethodSession> session;
    std::unique_ptr<ExternalTextField> field;
};

std::string fieldAndFrameworkName(
    const ::testing::TestParamInfo<std::tuple<InputMethodFramework, ExternalTextField::Toolkit>>& instance)
{
    return std::string(std::get<0>(instance.param) == InputMethodFramework::ibus ? "IBus" : "Fcitx5") +
           (std::get<1>(instance.param) == ExternalTextField::Toolkit::qt ? "Qt" : "Gtk");
}

const auto fieldsAndFrameworks =
    ::testing::Combine(::testing::Values(InputMethodFramework::ibus, InputMethodFramework::fcitx5),
                       ::testing::Values(ExternalTextField::Toolkit::qt, ExternalTextField::Toolkit::gtk));

// Streaming typing with Mozc in hiragana: Orvane switches the framework to direct input.
class InputMethodTyping : public InputMethodField {
protected:
    void SetUp() override
    {
        InputMethodField::SetUp();
        if (IsSkipped()) return;
        ASSERT_NO_FATAL_FAILURE(session->switchMozcToHiragana(*field));
    }
};

TEST_P(InputMethodTyping, EveryDictationArrivesExactlyAndMozcStaysInHiragana)
{
    typeEveryDictationExactly();
    EXPECT_TRUE(session->mozcComposesHiragana(*field)) << "the user's input method was left changed";
}

TEST_P(InputMethodTyping, ACompositionLeftOpenEndsAsTheFrameworkEndsItOnASwitchAndThePieceFollowsIt)
{
    // Neither framework tells another program that a composition is open: the switch ends it as
    // the user's own switch would. IBus's Mozc commits it; fcitx5 discards it.
    const std::string composed = std::get<0>(GetParam()) == InputMethodFramework::ibus ? "か" : "";
    ASSERT_NO_FATAL_FAILURE(clearField());
    xdotool({"key", "k", "a"});
    ASSERT_TRUE(testing::eventually([&] { return field->preedit() == "か"; })) << field->preedit();
    ASSERT_EQ(insert("test, テスト"), 0);
    const auto arrived = [&] { return field->text() == composed + "test, テスト"; };
    EXPECT_TRUE(testing::eventually(arrived, std::chrono::seconds(5)))
        << field->text() << " [composing: " << field->preedit() << "]";
    EXPECT_EQ(field->preedit(), "");
    EXPECT_TRUE(session->mozcComposesHiragana(*field));
}

INSTANTIATE_TEST_SUITE_P(FieldsAndFrameworks, InputMethodTyping, fieldsAndFrameworks, fieldAndFrameworkName);

// Streaming typing with the framework on the keyboard layout, Mozc off: nothing is switched, and
// the keys still pass the framework on their way to the field (for a Qt field through IBus, over
// D-Bus, one at a time).
class KeyboardLayoutTyping : public InputMethodField {
protected:
    void SetUp() override
    {
        InputMethodField::SetUp();
        if (IsSkipped()) return;
        ASSERT_NO_FATAL_FAILURE(session->switchToKeyboardLayout(*field));
    }
};

TEST_P(KeyboardLayoutTyping, EveryDictationArrivesExactly)
{
    typeEveryDictationExactly();
}

INSTANTIATE_TEST_SUITE_P(FieldsAndFrameworks, KeyboardLayoutTyping, fieldsAndFrameworks, fieldAndFrameworkName);

// A process that died while IBus's global engine was switched leaves the user's engine recorded:
// the next start puts it back.
using IBusEngineRecord = testing::DesktopTest;

TEST_F(IBusEngineRecord, AnEngineLeftSwitchedIsPutBackAtTheNextStart)
{
    std::unique_ptr<InputMethodSession> session;
    try {
        session = std::make_unique<InputMethodSession>(InputMethodFramework::ibus, display);
    } catch (const std::runtime_error& error) {
        ORVANE_SKIP_OR_FAIL_UNDER_CI(error.what());
    }
    const auto engine = [&] { return testing::runCommand(session->command({"ibus", "engine"})).output; };
    const auto record = session->user().runtimeDirectory() / "app.orvane.Orvane" / "ibus-engine";
    const std::string writeRecord = R"sh(mkdir -m 700 "$(dirname "$0")" && printf 'mozc-jp\nxkb:us::eng\n' > "$0")sh";
    ASSERT_EQ(testing::runCommand(session->command({"sh", "-c", writeRecord, record.string()})).exitCode, 0);
    testing::runCommand(session->command({"ibus", "engine", "xkb:us::eng"}));
    ASSERT_TRUE(testing::eventually([&] { return engine() == "xkb:us::eng\n"; })) << engine();

    const auto run = testing::runCommand(
        session->command({testing::orvaneExecutable(), "insert", "--method", "unicode-keyboard-events"}), "");
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(engine(), "mozc-jp\n");
    EXPECT_FALSE(std::filesystem::exists(record));
}

} // namespace
} // namespace orvane::cli
