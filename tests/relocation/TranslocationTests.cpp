/*
 * Checks how a translocated bundle is traced back. untranslocatedBundleURL gives back an
 * untranslocated source unchanged, and accepts the lookup's original for a translocated one only
 * when it exists, ends in .app and has the expected identifier. mountedVolume looks only at the
 * top of each entry in the volumes folder and answers only when exactly one volume matches.
 * DynamicTranslocationLookup is checked against absent libraries and against the library named by
 * ORVANE_FAKE_SECURITY_LIBRARY, which counts the objects not yet released.
 */
#include "relocation/Translocation.h"

#include "platform/posix/DynamicTranslocationLookup.h"
#include "RelocationFixtures.h"
#include "support/FakeProcessRunner.h"
#include "support/FakeTranslocationLookup.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace orvane::relocation {
namespace {

namespace fs = std::filesystem;
using testing::FakeProcessRunner;
using testing::FakeTranslocationLookup;
using testing::TemporaryDirectory;

constexpr const char* identifier = "app.orvane.Orvane";

class TranslocationTest : public ::testing::Test {
protected:
    TranslocationTest() { environment.volumesURL = volumes; }

    TemporaryDirectory root;
    fs::path volumes = root / "Volumes";
    // A path with an AppTranslocation component, treated as translocated.
    fs::path translocated = root / "T" / "AppTranslocation" / "8E1C" / "d" / "Orvane.app";
    FakeProcessRunner runner;
    FakeTranslocationLookup translocation;
    // Built from runner and translocation, so it must be declared after them.
    RelocationEnvironment environment{runner, translocation};
};

TEST_F(TranslocationTest, AnUntranslocatedSourceIsItsOwnHome)
{
    const fs::path source = root / "Downloads" / "Orvane.app";
    EXPECT_EQ(untranslocatedBundleURL(source, identifier, environment), source) << "even when it does not exist";
}

TEST_F(TranslocationTest, ATranslocatedSourceGoesHomeOnlyToAnExistingAppWithTheIdentifier)
{
    const fs::path original = volumes / "Orvane" / "Orvane.app";
    // The lookup has no entry, so there is no original.
    EXPECT_EQ(untranslocatedBundleURL(translocated, identifier, environment), std::nullopt) << "the system knows none";

    translocation.originals[translocated] = original;
    // The lookup names an original that does not exist on disk, so nothing is returned.
    EXPECT_EQ(untranslocatedBundleURL(translocated, identifier, environment), std::nullopt) << "nothing there";

    fixtures::writeBundle(original, "com.example.Other");
    EXPECT_EQ(untranslocatedBundleURL(translocated, identifier, environment), std::nullopt) << "another application";

    fixtures::writeBundle(original, identifier);
    EXPECT_EQ(untranslocatedBundleURL(translocated, identifier, environment), original);

    // A bundle with the right identifier but without the .app extension is still rejected.
    const fs::path folder = volumes / "Orvane" / "Orvane";
    fixtures::writeBundle(folder, identifier);
    translocation.originals[translocated] = folder;
    EXPECT_EQ(untranslocatedBundleURL(translocated, identifier, environment), std::nullopt) << "no app extension";
}

TEST_F(TranslocationTest, MountedVolumeIsTheOnlyVolumeWithTheBundleAtItsTop)
{
    // None of these count: an empty volume, another identifier, a hidden volume, and a bundle one
    // level deeper than the top.
    fs::create_directories(volumes / "Empty");
    fixtures::writeBundle(volumes / "Other" / "Orvane.app", "com.example.Other");
    fixtures::writeBundle(volumes / ".Hidden" / "Orvane.app", identifier);
    fixtures::writeBundle(volumes / "Deep" / "Sub" / "Orvane.app", identifier);
    EXPECT_EQ(mountedVolume(translocated, identifier, environment), std::nullopt) << "no match";

    fixtures::writeBundle(volumes / "Orvane 1.0" / "Orvane.app", identifier);
    EXPECT_EQ(mountedVolume(translocated, identifier, environment), volumes / "Orvane 1.0");
    // The source is not translocated, so no volume is searched for it.
    EXPECT_EQ(mountedVolume(root / "Downloads" / "Orvane.app", identifier, environment), std::nullopt)
        << "only for a translocated source";

    fixtures::writeBundle(volumes / "Orvane 1.1" / "Orvane.app", identifier);
    EXPECT_EQ(mountedVolume(translocated, identifier, environment), std::nullopt) << "two matches";

    // A volumes folder that cannot be listed gives no answer instead of an error.
    environment.volumesURL = root / "missing";
    EXPECT_EQ(mountedVolume(translocated, identifier, environment), std::nullopt) << "cannot list";
}

TEST(DynamicTranslocationLookup, FindsNothingWhereTheSecurityLibraryIsAbsent)
{
    const platform::DynamicTranslocationLookup lookup;
    // A missing library, whether the default one or a named path, yields nullopt rather than
    // failing.
    EXPECT_EQ(lookup.originalURL("/private/var/folders/x/AppTranslocation/A/d/Orvane.app"), std::nullopt);
    const platform::DynamicTranslocationLookup missing("/nonexistent/libsecurity.so");
    EXPECT_EQ(missing.originalURL("/x/AppTranslocation/A/d/Orvane.app"), std::nullopt);
}

// A stand-in library with the security function and the Core Foundation functions it needs; it
// counts the objects it hands out that are not yet released.
class LoadedStandIn : public ::testing::Test {
protected:
    // RTLD_NOW resolves every symbol at load, so a broken library fails here and the test stops at
    // the ASSERT.
    LoadedStandIn() : library_(::dlopen(ORVANE_FAKE_SECURITY_LIBRARY, RTLD_NOW)) {}
    ~LoadedStandIn() override
    {
        if (library_ != nullptr) ::dlclose(library_);
    }

    int liveObjects() const
    {
        const auto count = reinterpret_cast<int (*)()>(::dlsym(library_, "fakeSecurityLiveObjects"));
        // Gives -1 when the counter symbol is missing, which cannot equal the expected 0.
        return count != nullptr ? count() : -1;
    }

    void* library_;
};

TEST_F(LoadedStandIn, CallsTheSecurityFunctionAndReleasesWhatItGets)
{
    ASSERT_NE(library_, nullptr) << ::dlerror();
    const platform::DynamicTranslocationLookup lookup(ORVANE_FAKE_SECURITY_LIBRARY);
    EXPECT_EQ(lookup.originalURL("/private/var/folders/x/AppTranslocation/A1B2/d/Orvane.app"),
              fs::path("/Volumes/Orvane/Orvane.app"));
    EXPECT_EQ(lookup.originalURL("/Users/me/Downloads/Orvane.app"), std::nullopt) << "the function returns nothing";
    // Every object handed out during both lookups was released.
    EXPECT_EQ(liveObjects(), 0);
}

} // namespace
} // namespace orvane::relocation
