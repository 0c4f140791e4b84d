/*
 * Tests for the relaunch flags that carry cleanup work to the new copy. relaunchArguments writes
 * them, and parseCleanupRequest reads them back and drops values it will not act on.
 * shouldTrashSource decides whether the old copy goes to the Trash. Its fixture answers every
 * process run with a property list that names one attached image mounted at /Volumes/Image, which
 * the decision reads to tell disk images from other volumes.
 */
#include "relocation/MoveCleanupRequest.h"

#include "base/PropertyListCodec.h"
#include "support/FakeProcessRunner.h"
#include "support/FakeTranslocationLookup.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

namespace orvane::relocation {
namespace {

namespace fs = std::filesystem;
using base::PropertyValue;
using testing::FakeProcessRunner;
using testing::FakeTranslocationLookup;
using testing::TemporaryDirectory;

// An empty request produces no arguments. Otherwise the trash pair always comes before the eject
// pair, and a missing eject path adds nothing.
TEST(RelaunchArguments, CarryTheTrashThenTheEjectFlag)
{
    EXPECT_TRUE(relaunchArguments({}).empty());
    EXPECT_EQ(relaunchArguments({fs::path("/Users/me/Downloads/Orvane.app"), std::nullopt}),
              (std::vector<std::string>{"--orv-move-cleanup-trash", "/Users/me/Downloads/Orvane.app"}));
    EXPECT_EQ(relaunchArguments({fs::path("/Users/me/Orvane.app"), fs::path("/Volumes/Orvane")}),
              (std::vector<std::string>{"--orv-move-cleanup-trash", "/Users/me/Orvane.app",
                                        "--orv-move-cleanup-eject-volume", "/Volumes/Orvane"}));
}

// The accepted values follow from the cases. A trash value must end in ".app", so "/Users/me/app"
// and a plain folder are refused. An eject value must be a direct child of /Volumes, not /Volumes
// itself or something deeper, and a trailing slash is dropped. Relative paths are made absolute
// against the current folder.
TEST(ParseCleanupRequest, ReadsWellFormedFlagsAndIgnoresTheRest)
{
    const std::string program = "/Applications/Orvane.app/Contents/MacOS/Orvane";
    const fs::path current = fs::current_path();
    struct Case {
        std::vector<std::string> arguments;
        MoveCleanupRequest request;
    };
    // Flags are matched at any position, index 0 included. A flag that ends the list has no value
    // and is skipped. A value that only follows a non-flag argument, as "/Volumes/D" after
    // "-psn_0_1", is not taken.
    const Case cases[] = {
        {{program}, {}},
        {{program, "--orv-move-cleanup-trash", "/Users/me/Downloads/Orvane.app"},
         {fs::path("/Users/me/Downloads/Orvane.app"), std::nullopt}},
        {{program, "--orv-move-cleanup-eject-volume", "/Volumes/Orvane"}, {std::nullopt, fs::path("/Volumes/Orvane")}},
        {{program, "--orv-move-cleanup-eject-volume", "/Volumes/Orvane/"}, {std::nullopt, fs::path("/Volumes/Orvane")}},
        {{program, "--orv-move-cleanup-trash", "/a/Orvane.app", "--orv-move-cleanup-eject-volume", "/Volumes/D"},
         {fs::path("/a/Orvane.app"), fs::path("/Volumes/D")}},
        // A later occurrence replaces an earlier one; an invalid later one does not remove it.
        {{program, "--orv-move-cleanup-trash", "/a/One.app", "--orv-move-cleanup-trash", "/a/Two.app"},
         {fs::path("/a/Two.app"), std::nullopt}},
        {{program, "--orv-move-cleanup-trash", "/a/One.app", "--orv-move-cleanup-trash", "/a/Two.txt"},
         {fs::path("/a/One.app"), std::nullopt}},
        // Values that are not acted on.
        {{program, "--orv-move-cleanup-trash", "/Users/me/Documents"}, {}},
        {{program, "--orv-move-cleanup-trash", "/Users/me/app"}, {}},
        {{program, "--orv-move-cleanup-eject-volume", "/Volumes/Disk/Sub"}, {}},
        {{program, "--orv-move-cleanup-eject-volume", "/Volumes"}, {}},
        {{program, "--orv-move-cleanup-eject-volume", "/Users/me"}, {}},
        // A flag without a value, also at the end.
        {{program, "--orv-move-cleanup-trash"}, {}},
        {{"--orv-move-cleanup-trash"}, {}},
        // The flag's value is taken whatever it looks like; the next flag is then a plain argument.
        {{program, "--orv-move-cleanup-trash", "--orv-move-cleanup-eject-volume", "/Volumes/D"}, {}},
        // A value is not read as a flag.
        {{program, "-psn_0_1", "/Volumes/D", "--orv-move-cleanup-eject-volume"}, {}},
        // Relative paths are taken from the current folder.
        {{program, "--orv-move-cleanup-trash", "Orvane.app"}, {current / "Orvane.app", std::nullopt}},
        // The first argument is looked at too.
        {{"--orv-move-cleanup-eject-volume", "/Volumes/D"}, {std::nullopt, fs::path("/Volumes/D")}},
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const auto& argument : c.arguments) joined += argument + " ";
        EXPECT_EQ(parseCleanupRequest(c.arguments), c.request) << joined;
    }
}

// Spaces, an apostrophe and a dotted volume name survive the round trip because each flag and each
// value is its own element of the vector.
TEST(ParseCleanupRequest, ReadsBackWhatRelaunchArgumentsWrite)
{
    const MoveCleanupRequest request{fs::path("/Users/me/Down loads/Or'vane.app"), fs::path("/Volumes/Orvane 1.2")};
    std::vector<std::string> arguments{"/Applications/Orvane.app/Contents/MacOS/Orvane"};
    for (auto& argument : relaunchArguments(request)) arguments.push_back(std::move(argument));
    EXPECT_EQ(parseCleanupRequest(arguments), request);
}

// The handler ignores which program was run. It writes {images: [{system-entities: [{mount-point:
// "/Volumes/Image"}]}]} as an XML property list to the run's output and exits 0.
class ShouldTrashSourceTest : public ::testing::Test {
protected:
    ShouldTrashSourceTest()
    {
        // Each test gets a fresh temporary folder, so nothing written during one test reaches
        // another.
        environment.temporaryDirectory = temporary.path();
        runner.handler = [](const FakeProcessRunner::Run&, std::FILE* out, std::FILE*) {
            const PropertyValue::Array entities{PropertyValue::Dictionary{{"mount-point", "/Volumes/Image"}}};
            const PropertyValue::Array images{PropertyValue::Dictionary{{"system-entities", entities}}};
            FakeProcessRunner::write(out, base::xmlPropertyList(PropertyValue::Dictionary{{"images", images}}));
            return 0;
        };
    }

    TemporaryDirectory temporary;
    FakeProcessRunner runner;
    FakeTranslocationLookup translocation;
    RelocationEnvironment environment{runner, translocation};
};

// The running bundle is kept even when written as "/Applications/./Orvane.app/", so the paths are
// compared after normalising. A path under AppTranslocation is kept. An attached image is kept,
// while an ordinary volume such as a USB stick is trashed.
TEST_F(ShouldTrashSourceTest, KeepsTheRunningBundleTranslocatedPathsAndDiskImages)
{
    const fs::path running = "/Applications/Orvane.app";
    struct Case {
        const char* source;
        bool trashed;
    };
    const Case cases[] = {
        {"/Users/me/Downloads/Orvane.app", true},
        {"/Applications/Orvane.app", false},
        {"/Applications/./Orvane.app/", false},
        {"/private/var/folders/x/AppTranslocation/ABC/d/Orvane.app", false},
        {"/Volumes/Image/Orvane.app", false}, // an attached disk image: ejected, not emptied
        {"/Volumes/USB Stick/Orvane.app", true},
    };
    for (const auto& c : cases) EXPECT_EQ(shouldTrashSource(c.source, running, environment), c.trashed) << c.source;
}

// When the utility exits with 1, no image list is known, so /Volumes/Image counts as an ordinary
// volume and the copy is trashed.
TEST_F(ShouldTrashSourceTest, ABundleOnAVolumeCountsAsSafeWhenTheUtilityFails)
{
    runner.handler = [](const FakeProcessRunner::Run&, std::FILE*, std::FILE*) { return 1; };
    EXPECT_TRUE(shouldTrashSource("/Volumes/Image/Orvane.app", "/Applications/Orvane.app", environment));
}

} // namespace
} // namespace orvane::relocation
