/*
 * Checks a user-defaults store kept in one property-list file: values go in with set, and a fresh
 * PlistUserDefaults on the same path reads them back, which shows they reached the disk.
 * synchronize returns an error code that is false on success, and the tests expect a change to
 * reach the file without calling it. The fixture gives each test its own temporary folder and a
 * file path two folders below it that nothing has created yet. Further tests cover files from
 * other tools, damaged files, several writers at once, unwritable targets, the XDG path and the
 * parser itself.
 */
#include "base/PropertyListCodec.h"
#include "platform/BundleIdentifier.h"
#include "platform/posix/PlistUserDefaults.h"
#include "support/Files.h"
#include "support/PropertyValuePrinter.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace orvane::platform {
namespace {

using testing::ScopedEnvironment;
using testing::TemporaryDirectory;
using testing::readFile;
using testing::writeFile;

// Wraps a hand-written body in the XML declaration and plist element, so a test can lay down a
// file as another tool would; xmlPlist("<dict/>") ends in <plist version="1.0"><dict/></plist>.
std::string xmlPlist(std::string_view body)
{
    return std::string(R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0">)") + std::string(body)
        + "</plist>";
}

// Keeps the setuid, setgid and sticky bits along with the permission bits so a check such as 0600
// is exact; a failed stat gives 0, which matches no expected mode, so a missing path fails the
// check.
unsigned permissions(const std::filesystem::path& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return 0;
    return info.st_mode & 07777;
}

class PlistUserDefaultsTest : public ::testing::Test {
protected:
    TemporaryDirectory folder;
    // Declared after folder so it is built from an existing temporary folder; the config and
    // bundle-identifier folders are left for the store to create, which
    // CreatesPrivateFolderAndFile relies on.
    std::filesystem::path file = folder / "config" / std::string(bundleIdentifier) / "defaults.plist";
};

TEST_F(PlistUserDefaultsTest, EveryValueTypeSurvivesTheFile)
{
    // Each type is pushed to its edges: both int64 limits, extreme and whole-number doubles, both
    // infinities, text with XML markup, non-ASCII, whitespace and control characters, bytes that
    // are no valid text, empty containers and containers nested several levels deep. NaN has its
    // own test, since it never compares equal.
    const base::PropertyValue::Dictionary values{
        {"bool.true", true},
        {"bool.false", false},
        {"int.zero", 0},
        {"int.negative", -5},
        {"int.min", std::numeric_limits<std::int64_t>::min()},
        {"int.max", std::numeric_limits<std::int64_t>::max()},
        {"real.tenth", 0.1},
        {"real.negative", -2.5e-300},
        {"real.huge", 1.7976931348623157e308},
        {"real.whole", 2.0},
        {"real.infinity", std::numeric_limits<double>::infinity()},
        {"real.negativeInfinity", -std::numeric_limits<double>::infinity()},
        {"string.empty", ""},
        {"string.markup", "<key>&amp;</key> \"quoted\" 'single'"},
        {"string.japanese", "日本語の「テキスト」👨‍👩‍👧"},
        {"string.whitespace", " \t\r\n line\r\nbreaks \u3000"},
        {"string.control", "bell\x07" "escape\x1B"},
        {"data", base::PropertyValue::Data{0x00, 0x01, 0x7F, 0x80, 0xFF, '<', '&'}},
        {"data.empty", base::PropertyValue::Data{}},
        {"array.empty", base::PropertyValue::Array{}},
        {"dictionary.empty", base::PropertyValue::Dictionary{}},
        {"nested",
         base::PropertyValue::Dictionary{
             {"list", base::PropertyValue::Array{1, "two", 3.5, false, base::PropertyValue::Data{9},
                                           base::PropertyValue::Array{base::PropertyValue::Dictionary{{"deep", -1}}}}},
             {"キー <&>", "value"},
         }},
    };
    {
        // The inner block ends this object before the file is reopened, so the reader below shares
        // nothing with it but the file.
        PlistUserDefaults defaults(file);
        for (const auto& [key, value] : values) defaults.set(key, value);
        // False means no write error is pending after the sets.
        EXPECT_FALSE(defaults.synchronize());
    }
    PlistUserDefaults reopened(file);
    // Comparing the whole dictionary also catches added or lost keys; the per-key loop then names
    // the key of any value that changed on the way.
    EXPECT_EQ(reopened.dictionaryRepresentation(), values);
    for (const auto& [key, value] : values) EXPECT_EQ(reopened.object(key), value) << key;

    // The file must be XML, and a negative integer must appear as signed decimal text.
    const std::string xml = readFile(file);
    EXPECT_TRUE(xml.starts_with("<?xml")) << xml;
    EXPECT_NE(xml.find("<integer>-5</integer>"), std::string::npos) << xml;
}

// NaN never equals NaN, so the dictionary comparison above could not show it survived; isnan is
// checked instead. Each PlistUserDefaults here is a temporary, so the writer is gone before the
// reader is made.
TEST_F(PlistUserDefaultsTest, NaNSurvivesTheFile)
{
    PlistUserDefaults(file).set("nan", std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(std::isnan(PlistUserDefaults(file).doubleValue("nan")));
}

TEST_F(PlistUserDefaultsTest, NegativeIntegersKeepTheirSign)
{
    // A small, a two-digit and the lowest int64 value, each written, reopened and read both as an
    // object and as an integer.
    for (const std::int64_t value : {std::int64_t{-1}, std::int64_t{-42}, std::numeric_limits<std::int64_t>::min()}) {
        PlistUserDefaults(file).set("negative", value);
        const PlistUserDefaults reader(file);
        EXPECT_EQ(reader.object("negative"), base::PropertyValue(value));
        EXPECT_EQ(reader.integer("negative"), value);
        // The file text itself must carry the sign, e.g. <integer>-42</integer>, beyond the value
        // reading back right.
        EXPECT_NE(readFile(file).find("<integer>" + std::to_string(value) + "</integer>"), std::string::npos);
    }
}

TEST_F(PlistUserDefaultsTest, ReadsWhatOtherToolsWrite)
{
    // Unsigned integers above INT64_MAX and dates appear only in files written by other tools.
    writeFile(file, xmlPlist("<dict>"
                             "<key>unsigned</key><integer>18446744073709551615</integer>"
                             "<key>negative</key><integer>-7</integer>"
                             "<key>date</key><date>2001-01-01T00:01:00Z</date>"
                             "</dict>"));
    const PlistUserDefaults defaults(file);
    // 18446744073709551615 exceeds int64, so the expected value is a double; as a double it rounds
    // to 2^64.
    EXPECT_EQ(defaults.object("unsigned"), base::PropertyValue(18446744073709551615.0));
    EXPECT_EQ(defaults.integer("negative"), -7);
    // A date is expected as seconds since 1970: 2001-01-01T00:00:00Z is 978307200, and the extra
    // minute makes 978307260.
    EXPECT_EQ(defaults.object("date"), base::PropertyValue(978307260.0));
}

TEST_F(PlistUserDefaultsTest, ReadsBinaryPropertyLists)
{
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "flag", plist_new_bool(1));
    // libplist is handed the integer as unsigned, so the bit pattern of -3 is stored, and
    // integer("count") must give -3 back.
    plist_dict_set_item(root, "count", plist_new_uint(static_cast<std::uint64_t>(std::int64_t{-3})));
    plist_dict_set_item(root, "name", plist_new_string("名前"));
    plist_dict_set_item(root, "bytes", plist_new_data("\x01\x02", 2));
    char* bytes = nullptr;
    std::uint32_t length = 0;
    // plist_to_bin allocates the buffer, so it is freed with plist_to_bin_free once copied into
    // the file, and the tree with plist_free.
    plist_to_bin(root, &bytes, &length);
    writeFile(file, std::string_view(bytes, length));
    plist_to_bin_free(bytes);
    plist_free(root);

    PlistUserDefaults defaults(file);
    EXPECT_TRUE(defaults.boolean("flag"));
    EXPECT_EQ(defaults.integer("count"), -3);
    EXPECT_EQ(defaults.string("name"), "名前");
    EXPECT_EQ(defaults.data("bytes"), (base::PropertyValue::Data{1, 2}));

    // The first change rewrites the file as XML, keeping the rest.
    defaults.set("other", 1);
    EXPECT_TRUE(readFile(file).starts_with("<?xml"));
    // Five keys: the four from the binary file plus "other", so the rewrite lost none.
    EXPECT_EQ(PlistUserDefaults(file).dictionaryRepresentation().size(), 5u);
}

TEST_F(PlistUserDefaultsTest, KeysAndStringsHoldingANulCharacterAreLeftOut)
{
    // A binary list of {"ok": 1, "キー\0": true, "name": "名前\0"}, the strings outside ASCII in
    // UTF-16 as other tools write them. libplist ends the process when asked for such a key, and
    // such a string would be cut short when written back.
    const unsigned char binary[] = {
        0x62, 0x70, 0x6c, 0x69, 0x73, 0x74, 0x30, 0x30, 0xd3, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x54,
        0x6e, 0x61, 0x6d, 0x65, 0x52, 0x6f, 0x6b, 0x63, 0x30, 0xad, 0x30, 0xfc, 0x00, 0x00, 0x63, 0x54,
        0x0d, 0x52, 0x4d, 0x00, 0x00, 0x10, 0x01, 0x09, 0x08, 0x0f, 0x14, 0x17, 0x1e, 0x25, 0x27, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x28,
    };
    writeFile(file, std::string_view(reinterpret_cast<const char*>(binary), sizeof binary));

    PlistUserDefaults defaults(file);
    // Only "ok" is read; both entries holding a NUL character are dropped on load.
    EXPECT_EQ(defaults.dictionaryRepresentation(), (base::PropertyValue::Dictionary{{"ok", 1}}));
    // This change rewrites the file, and the dropped entries do not come back into it.
    defaults.set("other", 2);
    EXPECT_EQ(PlistUserDefaults(file).dictionaryRepresentation(),
              (base::PropertyValue::Dictionary{{"ok", 1}, {"other", 2}}));
}

TEST_F(PlistUserDefaultsTest, MissingFileIsAnEmptyStoreAndNoChangeWritesNothing)
{
    PlistUserDefaults defaults(file);
    EXPECT_TRUE(defaults.dictionaryRepresentation().empty());
    EXPECT_FALSE(defaults.object("anything"));
    // Removing an absent key is no change, so nothing is due to be written, and the file must
    // still not exist afterwards.
    defaults.remove("anything");
    EXPECT_FALSE(defaults.synchronize());
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(PlistUserDefaultsTest, CreatesPrivateFolderAndFile)
{
    // The temporary is gone at the end of this line, so everything checked below was done by set
    // or by the store's destruction.
    PlistUserDefaults(file).set("a", 1);
    // The file is owner read-write only, and both folders the store created, the bundle-identifier
    // folder and config above it, are owner-only.
    EXPECT_EQ(permissions(file), 0600u);
    EXPECT_EQ(permissions(file.parent_path()), 0700u);
    EXPECT_EQ(permissions(file.parent_path().parent_path()), 0700u);
    // Only the file, its lock and the folder: no temporary file is left behind.
    std::vector<std::string> names;
    // directory_iterator order is unspecified, so the names are sorted before comparing.
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    // The lock file stays next to the plist after the write; any extra name fails the test.
    EXPECT_EQ(names, (std::vector<std::string>{"defaults.plist", "defaults.plist.lock"}));
}

TEST_F(PlistUserDefaultsTest, DamagedFileReadsAsEmptyAndIsKeptOnTheFirstChange)
{
    // The XML breaks off in the middle of a tag, so it cannot be parsed.
    const std::string damaged = "<?xml version=\"1.0\"?><plist><dict><key>lost</key><str";
    writeFile(file, damaged);
    PlistUserDefaults defaults(file);
    EXPECT_TRUE(defaults.dictionaryRepresentation().empty());
    // A key from the damaged file reads as absent, and boolean gives false for it.
    EXPECT_FALSE(defaults.boolean("lost"));

    defaults.remove("nothing"); // no change: the damaged file stays as it is
    EXPECT_EQ(readFile(file), damaged);
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".damaged"));

    // The first real change saves the damaged text as "defaults.plist.damaged" before writing; the
    // new file holds only the new key.
    defaults.set("fresh", true);
    EXPECT_FALSE(defaults.synchronize());
    EXPECT_EQ(readFile(file.string() + ".damaged"), damaged);
    EXPECT_EQ(PlistUserDefaults(file).dictionaryRepresentation(), (base::PropertyValue::Dictionary{{"fresh", true}}));

    defaults.set("second", true); // the file is sound now: the kept copy is not touched again
    EXPECT_EQ(readFile(file.string() + ".damaged"), damaged);
}

// Parsing succeeds here, but the root is an array, and the store treats that like a parse failure:
// empty on read, saved aside on the first change.
TEST_F(PlistUserDefaultsTest, ARootThatIsNoDictionaryCountsAsDamaged)
{
    const std::string array = xmlPlist("<array><string>a</string></array>");
    writeFile(file, array);
    PlistUserDefaults defaults(file);
    EXPECT_TRUE(defaults.dictionaryRepresentation().empty());
    defaults.set("a", 1);
    EXPECT_EQ(readFile(file.string() + ".damaged"), array);
}

TEST_F(PlistUserDefaultsTest, SeesChangesOfAnotherWriterAndMergesWithThem)
{
    // Two objects on one path stand for the app and a separate tool; neither learns of the other's
    // writes except through the file.
    PlistUserDefaults app(file);
    PlistUserDefaults commandLine(file);
    app.set("app.first", 1);
    // No synchronize is called, so the set reached the file and the other object reread it on
    // access.
    EXPECT_EQ(commandLine.integer("app.first"), 1);

    commandLine.set("cli.key", "written outside");
    EXPECT_EQ(app.string("cli.key"), "written outside");

    // Each writer knew an older file when it wrote; neither loses the other's keys.
    app.set("app.second", 2);
    commandLine.set("cli.other", 3);
    app.remove("app.first");
    const base::PropertyValue::Dictionary expected{{"app.second", 2}, {"cli.key", "written outside"}, {"cli.other", 3}};
    EXPECT_EQ(app.dictionaryRepresentation(), expected);
    EXPECT_EQ(commandLine.dictionaryRepresentation(), expected);
    EXPECT_EQ(PlistUserDefaults(file).dictionaryRepresentation(), expected);
}

TEST_F(PlistUserDefaultsTest, SeesAFileReplacedByHand)
{
    PlistUserDefaults defaults(file);
    defaults.set("value", 1);
    // The file is replaced behind the store; the next read must see the new value, and after
    // deletion the key must be gone rather than served from memory.
    writeFile(file, xmlPlist("<dict><key>value</key><integer>2</integer></dict>"));
    EXPECT_EQ(defaults.integer("value"), 2);
    std::filesystem::remove(file);
    EXPECT_FALSE(defaults.object("value"));
}

TEST_F(PlistUserDefaultsTest, KeepsChangesThatCannotBeWrittenAndWritesThemLater)
{
    // A folder where the file belongs cannot be read; it must not be replaced either.
    std::filesystem::create_directories(file);
    // The path itself is a folder, so the store can neither read nor replace it.
    PlistUserDefaults defaults(file);
    defaults.set("kept", "for now");
    // The change is held in memory meanwhile, so reads return it.
    EXPECT_EQ(defaults.string("kept"), "for now");
    // The failure surfaces through synchronize, as is_a_directory.
    EXPECT_EQ(defaults.synchronize(), std::errc::is_a_directory);
    EXPECT_TRUE(std::filesystem::is_directory(file));

    // Once the folder is gone, the next change writes the earlier pending one too, so both keys
    // are in the file.
    std::filesystem::remove(file);
    defaults.set("later", 2);
    EXPECT_FALSE(defaults.synchronize());
    EXPECT_EQ(PlistUserDefaults(file).dictionaryRepresentation(),
              (base::PropertyValue::Dictionary{{"kept", "for now"}, {"later", 2}}));
}

TEST_F(PlistUserDefaultsTest, TwoProcessesWritingAtOnceKeepEachOthersKeys)
{
    // Each child writes this many keys under its own prefix; the parent expects twice as many in
    // the file.
    constexpr int writesEach = 300;
    // The pipe is a start gate: each child blocks reading it, and when the parent closes the last
    // write end every read returns 0 at once.
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    const auto startWriter = [&](const std::string& prefix) {
        // The parent gets the child's pid back at once; the child runs the rest of the lambda.
        const pid_t pid = ::fork();
        if (pid != 0) return pid;
        ::close(gate[1]);
        char start = 0;
        // Both writers wait until the parent lets them go together.
        if (::read(gate[0], &start, 1) < 0) ::_exit(3);
        // Exit codes tell the parent what went wrong: 0 all written, 1 synchronize reported an
        // error, 2 an exception, 3 the gate read failed. _exit skips the teardown the child
        // inherited from the parent, which would otherwise run a second time.
        int status = 0;
        try {
            PlistUserDefaults defaults(file);
            for (int i = 0; i < writesEach; ++i) defaults.set(prefix + std::to_string(i), i);
            if (defaults.synchronize()) status = 1;
        } catch (...) {
            status = 2;
        }
        ::_exit(status);
    };
    const pid_t first = startWriter("first.");
    const pid_t second = startWriter("second.");
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    ::close(gate[0]);
    ::close(gate[1]); // both readers see the end of the pipe at once

    // Each child must have ended normally with status 0 before the file is checked.
    for (const pid_t pid : {first, second}) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    const auto values = PlistUserDefaults(file).dictionaryRepresentation();
    // Exactly 600 keys, each with its own number, means neither process overwrote the other's
    // keys.
    EXPECT_EQ(values.size(), 2u * writesEach);
    for (int i = 0; i < writesEach; ++i) {
        for (const std::string prefix : {"first.", "second."}) {
            const auto found = values.find(prefix + std::to_string(i));
            ASSERT_NE(found, values.end()) << prefix << i;
            EXPECT_EQ(found->second, base::PropertyValue(i));
        }
    }
}

TEST_F(PlistUserDefaultsTest, ServesSeveralThreads)
{
    // One object shared by three threads, each writing 40 keys of its own and reading each back at
    // once; 3 × 40 = 120 keys must reach the file.
    PlistUserDefaults defaults(file);
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&defaults, t] {
            for (int i = 0; i < 40; ++i) {
                const std::string key = "t" + std::to_string(t) + "." + std::to_string(i);
                defaults.set(key, i);
                EXPECT_EQ(defaults.integer(key), i);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(PlistUserDefaults(file).dictionaryRepresentation().size(), 120u);
}

TEST(StandardUserDefaultsPath, FollowsTheXdgConfigFolder)
{
    // HOME is fixed so the fallback path is known; each inner scope sets XDG_CONFIG_HOME, or
    // unsets it with nullopt, and restores it on exit.
    const ScopedEnvironment home("HOME", "/home/someone");
    {
        // An absolute XDG_CONFIG_HOME is used directly as the config folder.
        const ScopedEnvironment config("XDG_CONFIG_HOME", "/custom/config");
        EXPECT_EQ(standardUserDefaultsPath(), "/custom/config/app.orvane.Orvane/defaults.plist");
    }
    {
        const ScopedEnvironment config("XDG_CONFIG_HOME", "relative/config"); // ignored, as the rules say
        EXPECT_EQ(standardUserDefaultsPath(), "/home/someone/.config/app.orvane.Orvane/defaults.plist");
    }
    {
        const ScopedEnvironment config("XDG_CONFIG_HOME", std::nullopt);
        EXPECT_EQ(standardUserDefaultsPath(), "/home/someone/.config/app.orvane.Orvane/defaults.plist");
    }
}

TEST(PropertyListCodec, RejectsWhatIsNoPropertyList)
{
    // Empty input, plain text and an unclosed dictionary are rejected, as is an array nesting 1000
    // levels deep; the last check shows nesting itself parses, two levels giving an array holding
    // one empty array.
    EXPECT_FALSE(base::parsePropertyList(""));
    EXPECT_FALSE(base::parsePropertyList("plain text"));
    EXPECT_FALSE(base::parsePropertyList(xmlPlist("<dict><key>a</key>")));
    std::string deep;
    for (int i = 0; i < 1000; ++i) deep += "<array>";
    for (int i = 0; i < 1000; ++i) deep += "</array>";
    EXPECT_FALSE(base::parsePropertyList(xmlPlist(deep)));
    base::PropertyValue::Array nested;
    nested.emplace_back(base::PropertyValue::Array{});
    EXPECT_EQ(base::parsePropertyList(xmlPlist("<array><array/></array>")), base::PropertyValue(nested));
}

} // namespace
} // namespace orvane::platform
