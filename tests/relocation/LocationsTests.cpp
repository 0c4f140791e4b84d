/*
 * Tests the path helpers that decide where a bundle lives: resolvedPath, volumeRoot,
 * isTranslocated and shouldOfferMove. Most cases are plain strings that need nothing on disk.
 * Where symbolic links matter, the tests build the links in a temporary folder and compare against
 * that folder's own resolved path. This way any link in the temporary folder's own location does
 * not affect the comparison.
 */
#include "relocation/Locations.h"

#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

namespace orvane::relocation {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryDirectory;

TEST(ResolvedPath, StandardisesThenResolvesLinksOfPathsThatMayNotExist)
{
    const TemporaryDirectory folder;
    fs::create_directories(folder / "real" / "inner");
    fs::create_directory_symlink(folder / "real" / "inner", folder / "link");
    // Resolving the folder itself gives the prefix that every expectation below is built on.
    const std::string base = resolvedPath(folder.path());

    // "." and "x/.." are removed as text, so x never has to exist on disk.
    EXPECT_EQ(resolvedPath(folder / "real" / "." / "x" / ".." / "inner"), base + "/real/inner");
    EXPECT_EQ(resolvedPath(folder / "link" / "Orvane.app"), base + "/real/inner/Orvane.app") << "a link in the middle";
    // Removing "link/.." as text gives base + "/y", not base + "/real/y", which is what following
    // the link first would give.
    EXPECT_EQ(resolvedPath(folder / "link" / ".." / "y"), base + "/y")
        << "\"..\" after a link removes the link, as a URL's standardisation does";
    // Paths that do not exist are still returned in standardised form.
    EXPECT_EQ(resolvedPath("/Nowhere/At/./All/"), "/Nowhere/At/All") << "no trailing slash";
    EXPECT_EQ(resolvedPath("/"), "/");
}

TEST(VolumeRoot, IsTheFirstFolderBelowTheVolumesFolder)
{
    struct Case {
        const char* url;
        std::optional<fs::path> root;
    };
    // The root is the single folder directly under /Volumes. /Volumes itself, /Volumes with only a
    // trailing slash, the look-alike "VolumesX" and a Volumes folder elsewhere give none. ".." is
    // standardised first, so Other/../Disk gives Disk.
    const Case cases[] = {
        {"/Volumes/Disk/Orvane.app", fs::path("/Volumes/Disk")},
        {"/Volumes/Disk", fs::path("/Volumes/Disk")},
        {"/Volumes/Disk/Sub/Orvane.app", fs::path("/Volumes/Disk")},
        {"/Volumes/Other/../Disk/Orvane.app", fs::path("/Volumes/Disk")},
        {"/Volumes", std::nullopt},
        {"/Volumes/", std::nullopt},
        {"/Applications/Orvane.app", std::nullopt},
        {"/VolumesX/Disk/Orvane.app", std::nullopt},
        {"/Users/me/Volumes/Disk", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(volumeRoot(c.url), c.root) << c.url;
}

TEST(VolumeRoot, FollowsAGivenVolumesFolder)
{
    const TemporaryDirectory folder;
    fs::create_directories(folder / "Volumes" / "Disk");
    // Given a Volumes folder, roots are taken under it only; a path under the real /Volumes then
    // gives none.
    EXPECT_EQ(volumeRoot(folder / "Volumes" / "Disk" / "Orvane.app", folder / "Volumes"), folder / "Volumes" / "Disk");
    EXPECT_EQ(volumeRoot("/Volumes/Disk/Orvane.app", folder / "Volumes"), std::nullopt);
}

TEST(IsTranslocated, LooksForTheMarkerComponent)
{
    // Only an exact component named AppTranslocation counts; a component that merely starts with
    // it does not.
    EXPECT_TRUE(isTranslocated("/private/var/folders/xy/T/AppTranslocation/8E1C/d/Orvane.app"));
    EXPECT_FALSE(isTranslocated("/Users/me/Downloads/AppTranslocationNotes/Orvane.app"));
    EXPECT_FALSE(isTranslocated("/Applications/Orvane.app"));
}

TEST(ShouldOfferMove, OffersEverywhereButTheTwoApplicationsFolders)
{
    const fs::path home = "/Users/me";
    struct Case {
        const char* bundle;
        bool offered;
    };
    // Anything inside /Applications or inside home's Applications, at any depth, is not offered,
    // and neither are those folders themselves. Look-alike names and another user's Applications
    // are offered. Downloads/.. resolves into home's Applications, so that path is not offered.
    const Case cases[] = {
        {"/Applications/Orvane.app", false},
        {"/Applications/Utilities/Orvane.app", false},
        {"/Applications", false},
        {"/Users/me/Applications/Orvane.app", false},
        {"/Users/me/Applications/Tools/Deep/Orvane.app", false},
        {"/Applications2/Orvane.app", true},
        {"/Users/me/Applications2/Orvane.app", true},
        {"/Users/me/Downloads/Orvane.app", true},
        {"/Volumes/Orvane/Orvane.app", true},
        {"/Users/other/Applications/Orvane.app", true},
        {"/Users/me/Downloads/../Applications/Orvane.app", false},
    };
    for (const auto& c : cases) EXPECT_EQ(shouldOfferMove(c.bundle, home), c.offered) << c.bundle;
}

TEST(ShouldOfferMove, ABundleReachedThroughALinkIntoApplicationsIsNotOffered)
{
    const TemporaryDirectory folder;
    const fs::path applications = folder / "Applications";
    fs::create_directories(applications / "Orvane.app");
    fs::create_directory_symlink(applications, folder / "Shortcut");
    fs::create_directories(folder / "home");

    // The third argument stands in place of /Applications. A link to it resolves into that folder,
    // so the bundle is not offered, while a nonexistent path elsewhere still is.
    EXPECT_FALSE(shouldOfferMove(folder / "Shortcut" / "Orvane.app", folder / "home", applications));
    EXPECT_TRUE(shouldOfferMove(folder / "Elsewhere" / "Orvane.app", folder / "home", applications));
}

} // namespace
} // namespace orvane::relocation
