/*
 * Tests how disk-image listings are parsed and how the code decides whether a folder is the volume
 * of a mounted image. The first two tests give diskImageMountPoints property-list text built with
 * listing and entity. The fixture sends isDiskImageMount through a FakeProcessRunner whose handler
 * writes hdiutilOutput to the run's output file and returns hdiutilStatus, so a test changes those
 * two fields before each call. The environment's temporary directory is where the run's output
 * goes, and the last test points it at a folder that does not exist.
 */
#include "relocation/DiskImages.h"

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

// Wraps a dictionary as one property-list value, so nested images and system entities can be
// written as literals.
PropertyValue entity(PropertyValue::Dictionary fields)
{
    return PropertyValue(std::move(fields));
}

// Encodes the given array under the "images" key as XML property-list text, which is the shape the
// parser reads.
std::string listing(PropertyValue::Array images)
{
    return base::xmlPropertyList(PropertyValue::Dictionary{{"images", std::move(images)}});
}

TEST(DiskImageMountPoints, ReadsTheMountPointsOfEveryImageAndSkipsOtherShapes)
{
    // Only dictionary entities with a string "mount-point" count. The first image gives one of its
    // two entities. The second image has no array, the third is not a dictionary, the fourth gives
    // one mount point after skipping a number and a numeric mount point, and the last has no
    // entities.
    const std::string xml = listing({
        entity({{"system-entities",
                 PropertyValue::Array{entity({{"dev-entry", "/dev/disk4"}}),
                                      entity({{"dev-entry", "/dev/disk4s1"}, {"mount-point", "/Volumes/Orvane"}})}}}),
        entity({{"system-entities", "not an array"}}),
        PropertyValue("not an image"),
        entity({{"system-entities", PropertyValue::Array{PropertyValue(std::int64_t{3}),
                                                         entity({{"mount-point", std::int64_t{7}}}),
                                                         entity({{"mount-point", "/Volumes/Second"}})}}}),
        entity({{"image-path", "/Users/me/no-entities.dmg"}}),
    });
    // Results keep listing order: the first image's mount point, then the fourth image's.
    EXPECT_EQ(diskImageMountPoints(xml), (std::vector<std::string>{"/Volumes/Orvane", "/Volumes/Second"}));
}

TEST(DiskImageMountPoints, GivesNothingForOutputThatIsNoListing)
{
    // Empty text, an error message, a top-level array, a non-array "images" value and truncated
    // XML must each give an empty list without throwing.
    for (const std::string& output : {std::string(), std::string("hdiutil: info failed"),
                                      base::xmlPropertyList(PropertyValue::Array{}),
                                      base::xmlPropertyList(PropertyValue::Dictionary{{"images", "none"}}),
                                      std::string("<?xml version=\"1.0\"?><plist><dict><key>images</key>")}) {
        EXPECT_TRUE(diskImageMountPoints(output).empty()) << output;
    }
}

class IsDiskImageMountTest : public ::testing::Test {
protected:
    IsDiskImageMountTest()
    {
        environment.temporaryDirectory = temporary.path();
        // Every run gets the same answer; the first test checks the executable and arguments
        // recorded in runner.runs.
        runner.handler = [this](const FakeProcessRunner::Run&, std::FILE* out, std::FILE*) {
            FakeProcessRunner::write(out, hdiutilOutput);
            return hdiutilStatus;
        };
    }

    TemporaryDirectory temporary;
    FakeProcessRunner runner;
    FakeTranslocationLookup translocation;
    RelocationEnvironment environment{runner, translocation};
    // The mount point ends with a slash, so any match has to come from comparing resolved paths
    // rather than raw text.
    const std::string orvaneListing = listing(
        {entity({{"system-entities", PropertyValue::Array{entity({{"mount-point", "/Volumes/Orvane/"}})}}})});
    std::string hdiutilOutput = orvaneListing;
    int hdiutilStatus = 0;
};

TEST_F(IsDiskImageMountTest, AsksTheUtilityAndComparesResolvedPaths)
{
    EXPECT_TRUE(isDiskImageMount("/Volumes/Orvane", environment));
    // "/Volumes/./Orvane/" resolves to the mount point, but a bundle inside the volume is not the
    // mount itself.
    EXPECT_TRUE(isDiskImageMount("/Volumes/./Orvane/", environment));
    EXPECT_FALSE(isDiskImageMount("/Volumes/Orvane/Orvane.app", environment));
    EXPECT_FALSE(isDiskImageMount("/Volumes/Other", environment));
    ASSERT_FALSE(runner.runs.empty());
    EXPECT_EQ(runner.runs[0].executable, "/usr/bin/hdiutil");
    EXPECT_EQ(runner.runs[0].arguments, (std::vector<std::string>{"info", "-plist"}));
}

TEST_F(IsDiskImageMountTest, IsFalseWhenTheUtilityFailsOrPrintsNoListing)
{
    // A non-zero exit status gives false even though the output still lists the volume.
    hdiutilStatus = 1;
    EXPECT_FALSE(isDiskImageMount("/Volumes/Orvane", environment));
    hdiutilStatus = 0;
    hdiutilOutput = "garbage";
    EXPECT_FALSE(isDiskImageMount("/Volumes/Orvane", environment));
    hdiutilOutput = orvaneListing;
    // The listing is restored first, so the missing folder is the only thing left that can make
    // the result false.
    environment.temporaryDirectory = temporary / "missing";
    EXPECT_FALSE(isDiskImageMount("/Volumes/Orvane", environment)) << "the output files cannot be created";
}

} // namespace
} // namespace orvane::relocation
