#include "platform/xdg/XdgAutostart.h"

#include "support/ScopedEnvironment.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace orvane::platform {
namespace {

std::string contents(const std::filesystem::path& file)
{
    std::ifstream stream(file);
    std::stringstream text;
    text << stream.rdbuf();
    return text.str();
}

std::vector<std::string> namesIn(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    return names;
}

class XdgAutostartTest : public ::testing::Test {
protected:
    testing::TemporaryDirectory configHome;
    testing::ScopedEnvironment variable{"XDG_CONFIG_HOME", configHome.path().string()};
    XdgAutostart autostart{XdgAutostart::userFolder(), "/opt/Orvane Build/bin/orvane", false};
};

TEST_F(XdgAutostartTest, TheEntryAppearsInTheAutostartFolderAsAnOrdinaryFileAndGoes)
{
    ASSERT_EQ(autostart.file(), configHome.path() / "autostart" / "app.orvane.Orvane.desktop");
    EXPECT_FALSE(autostart.isEnabled());

    const mode_t previous = ::umask(022);
    const auto error = autostart.setEnabled(true);
    ::umask(previous);
    ASSERT_FALSE(error) << error.message();
    EXPECT_TRUE(autostart.isEnabled());
    EXPECT_EQ(contents(autostart.file()), "[Desktop Entry]\n"
                                          "Type=Application\n"
                                          "Name=Orvane\n"
                                          "Exec=\"/opt/Orvane Build/bin/orvane\"\n"
                                          "Icon=app.orvane.Orvane\n"
                                          "Terminal=false\n"
                                          "X-GNOME-Autostart-enabled=true\n");
    struct stat info {};
    ASSERT_EQ(::stat(autostart.file().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644U);
    // Written beside its place and renamed: nothing else is left in the folder.
    EXPECT_EQ(namesIn(autostart.file().parent_path()), std::vector<std::string>{"app.orvane.Orvane.desktop"});

    // Written again over the one there.
    EXPECT_FALSE(autostart.setEnabled(true));
    EXPECT_EQ(namesIn(autostart.file().parent_path()), std::vector<std::string>{"app.orvane.Orvane.desktop"});

    EXPECT_FALSE(autostart.setEnabled(false));
    EXPECT_FALSE(std::filesystem::exists(autostart.file()));
    EXPECT_FALSE(autostart.isEnabled());
    // Off when it is off already is no error.
    EXPECT_FALSE(autostart.setEnabled(false));
}

TEST_F(XdgAutostartTest, AnEntryForAPathFullOfReservedCharactersPassesTheDesktopEntryValidator)
{
    XdgAutostart awkward{XdgAutostart::userFolder(), "/opt/My \"Apps\" 100% $HOME `x` a\\b/orvane", false};
    ASSERT_FALSE(awkward.setEnabled(true));
    const std::string command = "desktop-file-validate '" + awkward.file().string() + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << contents(awkward.file());
}

TEST_F(XdgAutostartTest, AnEntryRemovedOrTurnedOffElsewhereReadsAsOff)
{
    ASSERT_FALSE(autostart.setEnabled(true));
    std::filesystem::remove(autostart.file());
    EXPECT_FALSE(autostart.isEnabled());

    // Desktops turn a user's entry off with a key rather than removing it.
    for (const std::string key : {"Hidden=true", "X-GNOME-Autostart-enabled=false", "Hidden = true"}) {
        std::ofstream(autostart.file()) << "[Desktop Entry]\nType=Application\nExec=orvane\n" << key << "\n";
        EXPECT_FALSE(autostart.isEnabled()) << key;
    }
    // The same keys in another group, or turned on, leave it on.
    std::ofstream(autostart.file()) << "[Desktop Entry]\nExec=orvane\nHidden=false\n[Desktop Action x]\nHidden=true\n";
    EXPECT_TRUE(autostart.isEnabled());
}

TEST_F(XdgAutostartTest, TheBuildFolderIsNamedOnlyForADevelopmentBuild)
{
    EXPECT_EQ(autostart.developmentBuild(), std::nullopt);
    const XdgAutostart build{XdgAutostart::userFolder(), "/home/me/orvane/build/bin/orvane", true};
    EXPECT_EQ(build.developmentBuild(), "/home/me/orvane/build/bin/orvane");
}

TEST_F(XdgAutostartTest, AProgramNoEntryCanNameIsRefusedAndNothingIsWritten)
{
    XdgAutostart unnamable{XdgAutostart::userFolder(), "/opt/\x01/orvane", false};
    EXPECT_EQ(unnamable.setEnabled(true), std::errc::illegal_byte_sequence);
    EXPECT_FALSE(std::filesystem::exists(unnamable.file()));
}

TEST(XdgAutostartExec, QuotesAndEscapesThePathAsDesktopEntriesRequire)
{
    const struct {
        std::string program;
        std::optional<std::string> exec;
    } cases[] = {
        {"/usr/bin/orvane", "/usr/bin/orvane"},
        {"/home/me/アプリ/orvane", "/home/me/アプリ/orvane"},
        {"/opt/a=b,c+d/orvane", "/opt/a=b,c+d/orvane"},
        // A field code's percent sign is doubled, quoted or not.
        {"/opt/100%/orvane", "/opt/100%%/orvane"},
        {"/opt/100% sure/orvane", "\"/opt/100%% sure/orvane\""},
        // Reserved characters put the path in quotes.
        {"/home/me/My Apps/orvane", "\"/home/me/My Apps/orvane\""},
        {"/home/me/it's/orvane", "\"/home/me/it's/orvane\""},
        {"/home/me/~/orvane", "\"/home/me/~/orvane\""},
        {"/opt/a&b;c|d<e>f*g?h#i(j)/orvane", "\"/opt/a&b;c|d<e>f*g?h#i(j)/orvane\""},
        // Inside quotes '"', '`' and '$' take a backslash, which the string escapes double.
        {"/opt/say \"hi\"/orvane", "\"/opt/say \\\\\"hi\\\\\"/orvane\""},
        {"/opt/a`b/orvane", "\"/opt/a\\\\`b/orvane\""},
        {"/opt/$HOME/orvane", "\"/opt/\\\\$HOME/orvane\""},
        // A backslash: escaped for the quotes, then both for the string: four.
        {"/opt/a\\b/orvane", "\"/opt/a\\\\\\\\b/orvane\""},
        // Tab and newline are reserved, and written as string escapes.
        {"/opt/a\tb/orvane", "\"/opt/a\\tb/orvane\""},
        {"/opt/a\nb/orvane", "\"/opt/a\\nb/orvane\""},
        // What no desktop entry can carry.
        {"/opt/a\x01" "b/orvane", std::nullopt},
        {"/opt/a\x7f" "b/orvane", std::nullopt},
        {"/opt/\xff/orvane", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(XdgAutostart::execValue(c.program), c.exec) << c.program;
}

} // namespace
} // namespace orvane::platform
