/*
 * Tests that installed copies of the bundle are found by identifier, and that the newest copy
 * above the running version is chosen. The fixture writes bundles under a temporary root that
 * holds a system and a per-user applications folder. installedCopies looks in one folder at the
 * candidate name and at the fixed name. newestInstalledCopy compares copies across both folders.
 * Installing again at a path replaces the version seen there, so later steps in a test build on
 * earlier ones.
 */
#include "relocation/InstalledCopy.h"

#include "RelocationFixtures.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

namespace orvane::relocation {
namespace {

namespace fs = std::filesystem;
using base::PropertyValue;
using testing::TemporaryDirectory;

constexpr const char* identifier = "app.orvane.Orvane";

class InstalledCopyTest : public ::testing::Test {
protected:
    // The bundle identifier defaults to the tested one, so a call passes it only when it must
    // differ.
    void install(const fs::path& url, const char* version, const char* bundleIdentifier = identifier)
    {
        fixtures::writeBundle(url, bundleIdentifier, PropertyValue(version));
    }

    TemporaryDirectory root;
    fs::path system = root / "Applications";
    fs::path user = root / "home" / "Applications";
};

TEST_F(InstalledCopyTest, LooksAtTheCandidateThenTheFixedNameOfTheSameIdentifier)
{
    install(system / "Orvane Beta.app", "3");
    install(system / "Orvane.app", "1.2");
    install(user / "Orvane.app", "4", "com.example.Other");

    // The version "1.2" reads as 0 while "3" reads as 3, and the candidate is listed before the
    // fixed name.
    EXPECT_EQ(installedCopies(system, system / "Orvane Beta.app", identifier),
              (std::vector<InstalledCopy>{{system / "Orvane Beta.app", 3}, {system / "Orvane.app", 0}}));
    EXPECT_EQ(installedCopies(system, system / "Orvane.app", identifier),
              (std::vector<InstalledCopy>{{system / "Orvane.app", 0}}))
        << "the fixed name is the candidate: looked at once";
    // A bundle at the fixed name with another identifier is not a copy.
    EXPECT_TRUE(installedCopies(user, user / "Orvane.app", identifier).empty()) << "another application";
    // A folder that does not exist gives an empty list rather than an error.
    EXPECT_TRUE(installedCopies(root / "nowhere", root / "nowhere" / "Orvane.app", identifier).empty());
}

TEST_F(InstalledCopyTest, NewestIsTheHighestNewerVersionThenTheSystemFolderThenThePath)
{
    // Current version 5: only copies above it count.
    install(system / "Orvane.app", "5");
    install(user / "Orvane.app", "6");
    // The system copy at 5 is not above the current 5, so only the user copy at 6 qualifies.
    EXPECT_EQ(newestInstalledCopy(system, user, "Orvane.app", identifier, 5), (InstalledCopy{user / "Orvane.app", 6}));

    install(system / "Orvane.app", "6");
    EXPECT_EQ(newestInstalledCopy(system, user, "Orvane.app", identifier, 5), (InstalledCopy{system / "Orvane.app", 6}))
        << "equal versions: the system folder's copy";

    install(user / "Orvane Nightly.app", "9");
    EXPECT_EQ(newestInstalledCopy(system, user, "Orvane Nightly.app", identifier, 5),
              (InstalledCopy{user / "Orvane Nightly.app", 9}))
        << "the higher version wins over the folder";

    // Both user copies drop to 6, so they now tie with the system copy at 6, and the system folder
    // wins.
    install(user / "Orvane Nightly.app", "6");
    install(user / "Orvane.app", "6");
    EXPECT_EQ(newestInstalledCopy(system, user, "Orvane Nightly.app", identifier, 5),
              (InstalledCopy{system / "Orvane.app", 6}));
    // With the system copy gone, both user copies tie on folder and version. "Orvane Nightly.app"
    // comes before "Orvane.app" because ' ' sorts below '.'.
    fs::remove_all(system / "Orvane.app");
    EXPECT_EQ(newestInstalledCopy(system, user, "Orvane Nightly.app", identifier, 5),
              (InstalledCopy{user / "Orvane Nightly.app", 6}))
        << "same folder and version: by path text";

    // The comparison is strict: with the current version at 6, copies at 6 do not count.
    EXPECT_EQ(newestInstalledCopy(system, user, "Orvane Nightly.app", identifier, 6), std::nullopt)
        << "nothing newer than the running bundle";
}

} // namespace
} // namespace orvane::relocation
