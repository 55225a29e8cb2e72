// The stored choices read as tarvex-cli --from-settings reads them: verbatim, from a real file
// in a temporary XDG_CONFIG_HOME, and without changing or making anything.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <wx/filename.h>
#include <wx/init.h>

#include "settings/SettingsStore.h"
#include "settings/StoredChoices.h"
#include "support/TempDir.h"

namespace
{
// Binary mode keeps line ends as they are, so the comparison made with this text is byte for byte.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class StoredChoicesOnly : public testing::Test
{
protected:
    void SetUp() override
    {
        ::setenv("XDG_CONFIG_HOME", m_home.Path().c_str(), 1);
        // Follows the setenv, so that whatever the store looks up from here on falls in the
        // temporary home and not in the user's own configuration.
        SetUpSettingsStore();
    }

    TempDir m_home{"tarvex-settings"};
    // Keeps wxWidgets initialised for the length of one test. As the later member it is destroyed
    // first, while m_home still exists.
    wxInitializer m_toolkit;
};
} // namespace

TEST_F(StoredChoicesOnly, TextsComeBackVerbatimAndTheFileIsLeftAsItWas)
{
    const std::string path = SettingsFilePath().utf8_string();
    ASSERT_TRUE(wxFileName::Mkdir(wxFileName(SettingsFilePath()).GetPath(), wxS_DIR_DEFAULT,
                                  wxPATH_MKDIR_FULL));
    const std::string contents = "[5871]\nComport=/dev/ttyUSB0\nSensitivity=1\n"
                                 "Threshold=+0250\n";
    // The temporary stream is closed at the end of the statement, so the whole text is in the file
    // before it is read.
    std::ofstream(path, std::ios::binary) << contents;

    const StoredChoices choices = ReadStoredChoicesOnly();
    EXPECT_EQ(std::optional<std::string>("/dev/ttyUSB0"), choices.port);
    EXPECT_EQ(std::optional<long>(1), choices.sensitivity);
    // The sign and the leading zero survive because the threshold stays text; as a number, "+0250"
    // would come back as 250.
    EXPECT_EQ(std::optional<std::string>("+0250"), choices.threshold);
    EXPECT_EQ(contents, ReadAll(path));
}

TEST_F(StoredChoicesOnly, NothingStoredGivesNothingAndMakesNoFile)
{
    const StoredChoices choices = ReadStoredChoicesOnly();
    EXPECT_FALSE(choices.port);
    EXPECT_FALSE(choices.sensitivity);
    EXPECT_FALSE(choices.threshold);
    // Checked after the read, so a file made by reading would be found here.
    EXPECT_FALSE(wxFileName::FileExists(SettingsFilePath()));
}
