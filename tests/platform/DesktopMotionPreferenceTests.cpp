/*
 * Checks `kdeReducesMotion` against KDE configuration text read from a stream: a zero
 * AnimationDurationFactor in the [KDE] group means reduced motion, other numbers mean not, and an
 * empty file, a non-numeric value, a key in another group or a missing key give no answer.
 */
#include "platform/xdg/DesktopMotionPreference.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>

namespace orvane::platform {
namespace {

TEST(DesktopMotionPreferenceTest, KdeReducesMotionWhenItsAnimationsTakeNoTime)
{
    const struct {
        std::string file;
        std::optional<bool> expected;
    } cases[] = {
        {"", std::nullopt},
        {"[KDE]\nAnimationDurationFactor=0\n", true},
        {"[General]\nfoo=1\n\n[KDE]\r\n  AnimationDurationFactor = 0 \r\nLookAndFeelPackage=x\n", true},
        {"[KDE]\nAnimationDurationFactor=0.5\n", false},
        {"[KDE]\nAnimationDurationFactor=1\n", false},
        {"[General]\nAnimationDurationFactor=0\n", std::nullopt},
        {"[KDE]\nAnimationDurationFactor=slow\n", std::nullopt},
        {"[KDE]\nSingleClick=false\n", std::nullopt},
    };
    // Each case is read from a fresh stream; CRLF endings and spaces around key and value still
    // parse.
    for (const auto& c : cases) {
        std::istringstream file(c.file);
        EXPECT_EQ(kdeReducesMotion(file), c.expected) << c.file;
    }
}

} // namespace
} // namespace orvane::platform
