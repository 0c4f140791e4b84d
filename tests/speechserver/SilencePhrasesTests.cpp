#include "platform/speechserver/SilencePhrases.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace orvane::platform {
namespace {

using namespace std::chrono_literals;

base::SpeechMeasure heard(std::chrono::milliseconds voiced, double loudest)
{
    return {voiced, loudest};
}

TEST(SilencePhrases, DropsAListedPhraseOnlyOfMarginalSpeech)
{
    const SilencePhrases phrases({"ご視聴ありがとうございました", "Thank you for watching."});
    const auto clear = heard(1500ms, -20);
    struct Case {
        const char* transcript;
        base::SpeechMeasure speech;
        bool dropped;
    };
    const std::vector<Case> cases = {
        {"ご視聴ありがとうございました", heard(0ms, -90), true},
        {"ご視聴ありがとうございました。", heard(400ms, -20), true},
        {"ご視聴 ありがとうございました！", heard(1500ms, -40), true},
        {"ＴＨＡＮＫ ＹＯＵ ＦＯＲ ＷＡＴＣＨＩＮＧ", heard(200ms, -25), true},
        {"thank you for watching!!", heard(799ms, -20), true},
        {"ご視聴ありがとうございました", heard(800ms, -32), false},
        {"ご視聴ありがとうございました", clear, false},
        {"Thank you for watching.", clear, false},
        {"皆さんご視聴ありがとうございました", heard(200ms, -40), false},
        {"ありがとうございました", heard(200ms, -40), false},
        {"", heard(0ms, -90), false},
        {"。", heard(0ms, -90), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(phrases.isInvented(c.transcript, c.speech), c.dropped)
            << c.transcript << ", " << c.speech.voiced.count() << " ms at " << c.speech.loudestLevel << " dBFS";
}

TEST(SilencePhrases, TheProgramsListHoldsTheUsualPhrases)
{
    const auto list = SilencePhrases::load(std::filesystem::path(std::getenv("ORVANE_SOURCE_DIR")) / "resources" /
                                           SilencePhrases::resourcePath);
    const auto silence = heard(0ms, -90);
    for (const char* phrase : {"ご視聴ありがとうございました", "チャンネル登録お願いします", "Thank you for watching."})
        EXPECT_TRUE(list.isInvented(phrase, silence)) << phrase;
    EXPECT_FALSE(list.isInvented("# What Whisper-family speech models write", silence)) << "notes are no phrases";
    EXPECT_THROW((void)SilencePhrases::load("/nonexistent/silence-phrases.txt"), std::runtime_error);
}

} // namespace
} // namespace orvane::platform
