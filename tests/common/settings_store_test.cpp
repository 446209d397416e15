/*
 * Tests the settings store over the temporary home: the ini path below XDG_DATA_HOME, values with
 * defaults from kSettingDefaults, writes, keys kept in a separate service section, and an output
 * folder taken from output-dir or from the pictures folder. SetUp deletes the config folder, the
 * XDG config folder and Pictures, so each test starts as a fresh account. GetConfigureIniPath and
 * GetOutputFolder are expected to create the folders they return. The ini path is kept after its
 * first computation, so tests cannot move it by changing XDG_DATA_HOME.
 */
#include "common/settings_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/text_convert.h"
#include "temp_home.h"

namespace fs = std::filesystem;

namespace {

std::wstring Wide(const fs::path& path) {
    return AnsiToWide(path.string());
}

class SettingsStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        home = TempHomeEnvironment::Root();
        configFolder = home / "data/Palomarix/Config";
        // Removes what earlier tests left: written settings, a user-dirs.dirs file and made output
        // folders.
        fs::remove_all(configFolder);
        fs::remove_all(home / "config");
        fs::remove_all(home / "Pictures");
    }
    fs::path home;
    fs::path configFolder;
};

TEST_F(SettingsStoreTest, AFreshAccountReadsDefaultsAndWritesNothing) {
    EXPECT_EQ(GetConfigureIniPath(), Wide(configFolder / "configure.ini"));
    EXPECT_TRUE(fs::is_directory(configFolder));

    // With no file, every key reads its entry in kSettingDefaults and an unknown key reads empty.
    for (const auto& setting : kSettingDefaults) EXPECT_EQ(ReadSetting(setting.key), setting.value);
    EXPECT_EQ(ReadSetting(kImageFormatKey), L"jpg");
    EXPECT_EQ(ReadSetting(kImageQualityKey), L"90");
    EXPECT_EQ(ReadSetting(kImageExifKey), L"1");
    EXPECT_EQ(ReadSetting(L"not-a-setting"), L"");

    // No XDG pictures folder is configured here, so ~/Pictures is the pictures folder.
    EXPECT_EQ(GetOutputFolder(), Wide(home / "Pictures/Heic"));
    EXPECT_TRUE(fs::is_directory(home / "Pictures/Heic"));
    // Reading defaults and resolving the output folder must not create configure.ini.
    EXPECT_FALSE(fs::exists(configFolder / "configure.ini")) << "the default is not written back";
}

TEST_F(SettingsStoreTest, WrittenValuesAreReadBack) {
    wchar_t buffer[kSettingBufferSize];
    // ReadConfigValue returns false while the key is absent and true once a value is stored.
    EXPECT_FALSE(ReadConfigValue(kSettingsSection, kImageFormatKey, L"", buffer));
    EXPECT_TRUE(WriteSetting(kImageFormatKey, L"png"));
    EXPECT_TRUE(WriteSetting(kImageExifKey, L"0"));
    EXPECT_TRUE(ReadConfigValue(kSettingsSection, kImageFormatKey, L"", buffer));
    EXPECT_EQ(std::wstring(buffer), L"png");
    EXPECT_EQ(ReadSetting(kImageExifKey), L"0");
    EXPECT_EQ(ReadSetting(kImageQualityKey), L"90");

    const std::wstring longFolder = L"/" + std::wstring(300, L'd');
    EXPECT_TRUE(WriteSetting(kOutputDirKey, longFolder));
    // A 301-character value is written whole but read back cut to kSettingBufferSize - 1
    // characters, the last slot holding the terminator.
    EXPECT_EQ(ReadSetting(kOutputDirKey), longFolder.substr(0, kSettingBufferSize - 1));
}

TEST_F(SettingsStoreTest, ServiceKeysLiveInTheirOwnSection) {
    wchar_t buffer[kSettingBufferSize];
    // The base URL lands in kServiceSection, not in kSettingsSection, yet ReadSetting still finds
    // it; the unset CA file key reads empty.
    EXPECT_TRUE(WriteSetting(kServiceBaseUrlKey, L"https://127.0.0.1:8443"));
    EXPECT_TRUE(ReadConfigValue(kServiceSection, kServiceBaseUrlKey, L"", buffer));
    EXPECT_EQ(std::wstring(buffer), L"https://127.0.0.1:8443");
    EXPECT_FALSE(ReadConfigValue(kSettingsSection, kServiceBaseUrlKey, L"", buffer));
    EXPECT_EQ(ReadSetting(kServiceBaseUrlKey), L"https://127.0.0.1:8443");
    EXPECT_EQ(ReadSetting(kServiceCaFileKey), L"");
}

TEST_F(SettingsStoreTest, TheConfigFolderComesBackAfterItIsDeleted) {
    ASSERT_TRUE(WriteSetting(kImageFormatKey, L"bmp"));
    // After the folder is deleted, reading gives the default again and recreates the folder, so
    // the next write succeeds.
    fs::remove_all(configFolder);
    EXPECT_EQ(ReadSetting(kImageFormatKey), L"jpg");
    EXPECT_TRUE(fs::is_directory(configFolder));
    EXPECT_TRUE(WriteSetting(kImageFormatKey, L"bmp"));
    EXPECT_EQ(ReadSetting(kImageFormatKey), L"bmp");
}

TEST_F(SettingsStoreTest, ThePathIsComputedOnce) {
    const std::wstring first = GetConfigureIniPath();
    // The first path is computed before XDG_DATA_HOME changes; the later call must return the same
    // value, and the variable is restored afterwards.
    const std::string saved = std::getenv("XDG_DATA_HOME");
    ::setenv("XDG_DATA_HOME", (home / "elsewhere").c_str(), 1);
    const std::wstring second = GetConfigureIniPath();
    ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    EXPECT_EQ(second, first);
}

TEST_F(SettingsStoreTest, OutputFolderComesFromTheSettingOrThePicturesFolder) {
    const fs::path out = home / "out";
    fs::remove_all(out);
    const struct {
        std::wstring stored;  // written to "output-dir"
        fs::path expected;
    } cases[] = {
        {L"  " + Wide(out / "Out") + L" \t", out / "Out"},
        {Wide(out / "not/yet/there"), out / "not/yet/there"},
        {L"", home / "Pictures/Heic"},
        {L"   ", home / "Pictures/Heic"},
        {L"\"" + Wide(out / "quoted") + L"\"", out / "quoted"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(WriteSetting(kOutputDirKey, c.stored));
        EXPECT_EQ(GetOutputFolder(), Wide(c.expected));
        EXPECT_TRUE(fs::is_directory(c.expected)) << c.expected;
    }
}

TEST_F(SettingsStoreTest, TheXdgPicturesFolderIsUsedWhenConfigured) {
    fs::create_directories(home / "config");
    // The XDG config home points at Root()/config, so this file names the pictures folder and
    // $HOME inside it resolves to the temporary home.
    std::ofstream(home / "config/user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
    EXPECT_EQ(GetOutputFolder(), Wide(home / "Bilder/Heic"));
    EXPECT_TRUE(fs::is_directory(home / "Bilder/Heic"));
}

}  // namespace
