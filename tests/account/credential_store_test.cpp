#include "account/credential_store.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "account/aes.h"
#include "account/base64.h"
#include "temp_home.h"

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The file's text for `plain`, enciphered with the program's vector and the given key, and
// padded as the caller says.
std::string Encipher(const std::string& plain, const char* key) {
    AES aes;
    aes.MakeKey(key, "Hn3Bz6Fy1Jc5Gs0P");
    std::string cipher(plain.size(), '\0');
    aes.Encrypt(plain.data(), cipher.data(), plain.size(), AES::CBC);
    return Base64Encode(reinterpret_cast<const unsigned char*>(cipher.data()), cipher.size());
}

constexpr char kKey[] = "Xq7Rm2Lp9Vt4Kd8W";

class CredentialStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = TempHomeEnvironment::Root() / "data/Palomarix/Data";
        fs::remove_all(folder);
        file = CredentialStore::Path();
    }
    fs::path folder;
    fs::path file;
};

TEST_F(CredentialStoreTest, SavedCredentialsLoadBackAsStyledJson) {
    ASSERT_TRUE(CredentialStore::Save("13800000000", "pässwörd \"quoted\""));
    std::string text;
    ASSERT_TRUE(CredentialStore::Load(text));
    EXPECT_EQ(text,
              "{\n   \"account\" : \"13800000000\",\n   \"password\" : \"p\\u00e4ssw\\u00f6rd "
              "\\\"quoted\\\"\"\n}\n");
    EXPECT_EQ(file, folder / "local.dat");
}

TEST_F(CredentialStoreTest, TheFileIsPrivate) {
    ASSERT_TRUE(CredentialStore::Save("13800000000", "secret"));
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);

    // An older file readable by others does not keep its mode when replaced.
    ::chmod(file.c_str(), 0644);
    ASSERT_TRUE(CredentialStore::Save("13800000001", "secret"));
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

TEST_F(CredentialStoreTest, AFailedWriteKeepsTheEarlierFile) {
    ASSERT_TRUE(CredentialStore::Save("13800000000", "first"));
    const std::string before = ReadFile(file);
    // A file size limit makes the write fail, for root too (a read-only folder would not).
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tiny = saved;
    tiny.rlim_cur = 40;  // the file needs 88 bytes; the captured line fits
    ::setrlimit(RLIMIT_FSIZE, &tiny);
    testing::internal::CaptureStdout();
    const bool written = CredentialStore::Save("13800000001", "second");
    const std::string printed = testing::internal::GetCapturedStdout();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(written);
    EXPECT_EQ(printed, "open file error\n");
    EXPECT_EQ(ReadFile(file), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1)
        << "a temporary file was left behind";
}

// A 32-byte text takes a whole block of padding: 48 bytes, 64 Base64 characters.
TEST_F(CredentialStoreTest, ThirtyTwoBytesPadToFortyEight) {
    // StyledWriter's frame around the two members is 37 bytes; "a" and "b" fill it to 39, so
    // the text must be built by hand here.
    const std::string text(32, 'x');
    const std::string padded = text + std::string(16, '\x10');
    const std::string fileText = Encipher(padded, kKey);
    EXPECT_EQ(fileText.size(), 64u);
    EXPECT_EQ(CredentialStore::Decode(fileText), text);

    const std::string encoded = CredentialStore::Encode("13800000000", "abcdefghij");
    const std::string cipher = Base64Decode(encoded);
    EXPECT_EQ(cipher.size() % 16, 0u);
    EXPECT_EQ(encoded.size(), (cipher.size() + 2) / 3 * 4);
}

TEST_F(CredentialStoreTest, TamperedFilesDecipherToNothingOrLoseTheirEnd) {
    const std::string good = CredentialStore::Encode("13800000000", "secret");
    const std::string expected = CredentialStore::Decode(good);
    ASSERT_NE(expected, "");

    // A line break after the Base64 text is ignored.
    WriteFile(file, good + "\n");
    std::string text;
    ASSERT_TRUE(CredentialStore::Load(text));
    EXPECT_EQ(text, expected);

    // Padded as the program pads, enciphered under another key: deciphers to noise.
    std::string styled = "{\n   \"account\" : \"13800000000\",\n   \"password\" : \"s\"\n}\n";
    styled.append(16 - styled.size() % 16, static_cast<char>(16 - styled.size() % 16));
    const struct {
        const char* what;
        std::string fileText;
        bool empty;  // false: noise, which is no JSON
    } broken[] = {
        {"truncated", good.substr(0, good.size() - 4), true},
        {"another key", Encipher(styled, "0123456789abcdef"), false},
        {"bad padding byte", Encipher(std::string(30, 'x') + "\x01\x02", kKey), true},
        {"not Base64", "*not base64*", true},
        {"empty", "", true},
        {"huge", std::string(1 << 20, 'A'), true},
    };
    for (const auto& b : broken) {
        WriteFile(file, b.fileText);
        ASSERT_TRUE(CredentialStore::Load(text)) << b.what;
        if (b.empty) {
            EXPECT_EQ(text, "") << b.what;
        } else {
            EXPECT_EQ(text.find("account"), std::string::npos) << b.what;
        }
    }
}

TEST_F(CredentialStoreTest, RemoveDeletesAndAMissingFileIsNoError) {
    std::string text = "left over";
    EXPECT_FALSE(CredentialStore::Load(text));
    EXPECT_EQ(text, "");
    ASSERT_TRUE(CredentialStore::Save("13800000000", "secret"));
    CredentialStore::Remove();
    EXPECT_FALSE(fs::exists(file));
    CredentialStore::Remove();
    EXPECT_FALSE(CredentialStore::Load(text));
}

}  // namespace
