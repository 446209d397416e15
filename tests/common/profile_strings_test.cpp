/*
 * Tests GetPrivateProfileStringW and WritePrivateProfileStringW against a configure.ini in a
 * folder that SetUp empties for each test. Put writes raw bytes and Contents reads them back byte
 * for byte, so expectations cover exact layouts, including line endings, byte-order marks and
 * bytes that are not valid text. Read wraps the reader and also checks that the returned count
 * equals the length of the terminated text. Case tables cover parsing, defaults, truncation, edits
 * that keep other lines, refused input, whole-file replacement and two writers at once.
 */
#include "platform/profile_strings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "common/text_convert.h"
#include "temp_home.h"

namespace fs = std::filesystem;

namespace {

class ProfileStringsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = TempHomeEnvironment::Root() / "profiles" /
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Clearing the folder first means a test always starts without configure.ini, even if it
        // runs more than once in the process.
        fs::remove_all(folder);
        fs::create_directories(folder);
        file = folder / "configure.ini";
        wideFile = AnsiToWide(file.string());
    }
    // Binary mode keeps CR LF pairs and other bytes exactly as the case gives them.
    void Put(const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }
    std::string Contents() {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    std::wstring Read(const wchar_t* section, const wchar_t* key, const wchar_t* fallback,
                      DWORD size = 260, DWORD* count = nullptr) {
        // The buffer is one slot wider than the size passed and filled with '#', so text written
        // without a terminator would show up in value; c_str() stops at the first NUL the function
        // wrote.
        std::wstring buffer(size + 1, L'#');
        const DWORD copied =
            GetPrivateProfileStringW(section, key, fallback, buffer.data(), size, wideFile.c_str());
        const std::wstring value = buffer.c_str();
        // The count excludes the terminator: for "png" the function must return 3.
        EXPECT_EQ(copied, value.size());
        if (count) *count = copied;
        return value;
    }

    fs::path folder;
    fs::path file;
    std::wstring wideFile;
};

TEST_F(ProfileStringsTest, ReadsValuesTheWayIniFilesAreRead) {
    // Section and key names match ignoring case and surrounding blanks, values are trimmed and one
    // matching pair of quotes is removed, the first occurrence of a key wins, and only the first
    // section of a given name is searched, so a key that appears only in a repeated [global] falls
    // back to the default.
    const struct {
        const char* file;  // nullptr: no file
        const wchar_t* section;
        const wchar_t* key;
        const wchar_t* expected;  // with the default "dflt"
    } cases[] = {
        {nullptr, L"global", L"image-format", L"dflt"},
        {"[other]\nimage-format=png\n", L"global", L"image-format", L"dflt"},
        {"[global]\nimage-quality=80\n", L"global", L"image-format", L"dflt"},
        {"image-format=png\n[global]\n", L"global", L"image-format",
         L"dflt"},  // before any section
        {"[global]\n;image-format=png\n", L"global", L"image-format", L"dflt"},
        {"[GLOBAL]\nImage-Format=png\n", L"global", L"image-format", L"png"},
        {"  [ global ]  \n\t image-format \t=  png  \n", L" global ", L" image-format ", L"png"},
        {"[global]\nk=\" two  words \"\n", L"global", L"k", L" two  words "},
        {"[global]\nk='single'\n", L"global", L"k", L"single"},
        {"[global]\nk=\"unmatched\n", L"global", L"k", L"\"unmatched"},
        {"[global]\nk=\"\n", L"global", L"k", L"\""},
        {"[global]\nk=a=b\n", L"global", L"k", L"a=b"},
        {"[global]\nk=\n", L"global", L"k", L""},  // present but empty: not the default
        {"[global]\nk=first\nk=second\n", L"global", L"k", L"first"},
        {"[global]\nk=first\n[global]\nk=second\n", L"global", L"k", L"first"},
        {"[global]\nx=1\n[global]\nk=second\n", L"global", L"k", L"dflt"},
        {"[global]\r\nk=crlf\r\n", L"global", L"k", L"crlf"},
        {"\xEF\xBB\xBF[global]\nk=bom\n", L"global", L"k", L"bom"},
        {"[global]\nk=\xE7\x85\xA7\xE7\x89\x87\n", L"global", L"k", L"\u7167\u7247"},
        {"[global]\nk=no final newline", L"global", L"k", L"no final newline"},
        {"[global\nk=v\n", L"global", L"k", L"dflt"},
    };
    for (const auto& c : cases) {
        // Removing the file each time makes the nullptr cases really run without one.
        fs::remove(file);
        if (c.file) Put(c.file);
        EXPECT_EQ(Read(c.section, c.key, L"dflt"), c.expected) << (c.file ? c.file : "(no file)");
    }
}

TEST_F(ProfileStringsTest, DefaultsAndBufferLimits) {
    // A default loses its trailing blanks, so "abc  " reads back as "abc"; a null default gives
    // empty text.
    EXPECT_EQ(Read(L"global", L"k", L"abc  "), L"abc");  // trailing blanks of a default go
    EXPECT_EQ(Read(L"global", L"k", nullptr), L"");

    Put("[global]\nk=" + std::string(300, 'x') + "\n");
    DWORD count = 0;
    // 300 characters into a 260-slot buffer: 259 are kept, one slot is left for the terminator,
    // and the count is 259.
    EXPECT_EQ(Read(L"global", L"k", L"", 260, &count), std::wstring(259, L'x'));
    EXPECT_EQ(count, 259u);
    // With size 1 only the terminator fits, so the text is empty.
    EXPECT_EQ(Read(L"global", L"k", L"", 1), L"");
    EXPECT_EQ(GetPrivateProfileStringW(L"global", L"k", L"", nullptr, 260, wideFile.c_str()), 0u);
    EXPECT_EQ(Read(nullptr, L"k", L"dflt"), L"");
}

// None of these contents may crash or hang the reader; no value is checked.
TEST_F(ProfileStringsTest, ReadingNeverFailsOnAStrangeFile) {
    const std::string files[] = {
        std::string("[global]\nk=\xFF\xFE\0bytes\n", 17),
        "[[[]]]\n=\n==\n[",
        std::string(100000, '['),
    };
    for (const auto& bytes : files) {
        Put(bytes);
        Read(L"global", L"k", L"dflt");
    }
    fs::remove(file);
    // A folder at the file's path cannot be read as a file, so the default comes back.
    fs::create_directory(file);  // a folder where the file should be
    EXPECT_EQ(Read(L"global", L"k", L"dflt"), L"dflt");
}

TEST_F(ProfileStringsTest, WritesCreateOrReplaceKeepingEverythingElse) {
    const struct {
        const char* before;  // nullptr: no file
        const wchar_t* section;
        const wchar_t* key;
        const wchar_t* value;
        const char* after;
    } cases[] = {
        {nullptr, L"global", L"image-format", L"png", "[global]\nimage-format=png\n"},
        {"; note\n[global]\nimage-format = jpg ; old\nimage-quality=90\n", L"global",
         L"image-format", L"png", "; note\n[global]\nimage-format=png\nimage-quality=90\n"},
        {"[GLOBAL]\nIMAGE-FORMAT=jpg\n", L"global", L"image-format", L"bmp",
         "[GLOBAL]\nimage-format=bmp\n"},
        {"[global]\na=1\n; trailing comment\n\n[other]\nb=2\n", L"global", L"c", L"3",
         "[global]\na=1\nc=3\n; trailing comment\n\n[other]\nb=2\n"},
        {"[global]\n", L"global", L"c", L"3", "[global]\nc=3\n"},
        {"[other]\nb=2", L"global", L"k", L"v", "[other]\nb=2\n[global]\nk=v\n"},
        {"[global]\r\na=1\r\n", L"global", L"b", L"2", "[global]\r\na=1\r\nb=2\r\n"},
        {"\xEF\xBB\xBF[global]\na=1\n", L"global", L"a", L"2", "\xEF\xBB\xBF[global]\na=2\n"},
        {"[global]\nk=1\n[global]\nk=2\n", L"global", L"k", L"3", "[global]\nk=3\n[global]\nk=2\n"},
        {"[global]\nraw=\xFF\xFE\n", L"global", L"k", L"\u7167",
         "[global]\nraw=\xFF\xFE\nk=\xE7\x85\xA7\n"},
        {nullptr, L" global ", L" k ", L"", "[global]\nk=\n"},
    };
    for (const auto& c : cases) {
        fs::remove(file);
        if (c.before) Put(c.before);
        EXPECT_EQ(WritePrivateProfileStringW(c.section, c.key, c.value, wideFile.c_str()), TRUE);
        EXPECT_EQ(Contents(), c.after) << (c.before ? c.before : "(no file)");
    }
}

TEST_F(ProfileStringsTest, RefusesWhatTheFormatCannotHoldAndLeavesTheFileAlone) {
    const std::string before = "[global]\nk=v\n";
    const struct {
        const wchar_t* section;
        const wchar_t* key;
        const wchar_t* value;
    } cases[] = {
        {L"global", L"k", L"/out\nimage-format=bmp"},
        {L"global", L"k", L"cr\r"},
        {L"global", L"a=b", L"v"},
        {L"global", L"[k", L"v"},
        {L"global", L";k", L"v"},
        {L"global", L"  ", L"v"},
        {L"glo]bal", L"k", L"v"},
        {L"glo\nbal", L"k", L"v"},
        {nullptr, L"k", L"v"},
        {L"global", nullptr, L"v"},
        {L"global", L"k", nullptr},
    };
    for (const auto& c : cases) {
        // The file is rewritten before each case, so every refusal is checked against the same
        // bytes.
        Put(before);
        EXPECT_EQ(WritePrivateProfileStringW(c.section, c.key, c.value, wideFile.c_str()), FALSE);
        EXPECT_EQ(Contents(), before);
    }
}

TEST_F(ProfileStringsTest, WritesReplaceTheFileWholeAndReportFailures) {
    Put("[global]\nk=v\n");
    ::chmod(file.c_str(), 0600);
    ASSERT_EQ(WritePrivateProfileStringW(L"global", L"k", L"w", wideFile.c_str()), TRUE);
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1)
        << "no temporary file is left behind";

    const std::wstring missingFolder = AnsiToWide((folder / "missing" / "configure.ini").string());
    // A missing parent folder is not created; the write reports failure.
    EXPECT_EQ(WritePrivateProfileStringW(L"global", L"k", L"v", missingFolder.c_str()), FALSE);

    fs::remove(file);
    fs::create_directory(file);
    // With a folder at the file's path the write fails and the folder is left in place.
    EXPECT_EQ(WritePrivateProfileStringW(L"global", L"k", L"v", wideFile.c_str()), FALSE);
    EXPECT_TRUE(fs::is_directory(file));
}

// Two threads each write 40 distinct keys into one file; every write reads and rewrites the whole
// file, so one writer must not drop a key the other just added. All 80 keys must read back.
TEST_F(ProfileStringsTest, ConcurrentWritersLoseNoKey) {
    constexpr int kKeysEach = 40;
    auto writer = [&](const wchar_t* prefix) {
        for (int i = 0; i < kKeysEach; ++i) {
            const std::wstring key = prefix + std::to_wstring(i);
            WritePrivateProfileStringW(L"global", key.c_str(), key.c_str(), wideFile.c_str());
        }
    };
    std::thread a(writer, L"a"), b(writer, L"b");
    a.join();
    b.join();
    for (const wchar_t* prefix : {L"a", L"b"}) {
        for (int i = 0; i < kKeysEach; ++i) {
            const std::wstring key = prefix + std::to_wstring(i);
            EXPECT_EQ(Read(L"global", key.c_str(), L""), key);
        }
    }
}

}  // namespace
