// Runs the palomarix-convert binary as a user would and checks its exit status, its lines and the
// files it writes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../common/temp_home.h"

// Passed to posix_spawn so the program inherits the HOME and XDG variables TempHomeEnvironment
// set.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// Folder of sample input files, fixed by the PALOMARIX_CORPUS_DIR definition.
const fs::path kCorpus = PALOMARIX_CORPUS_DIR;

struct RunResult {
    // Stays -1 when the spawn fails; otherwise it holds the exit status, or 128 plus the signal
    // number.
    int exitCode = -1;
    std::string out;
    std::string err;
};

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // getline drops each '\n'; a last line without one is still kept, and a final newline adds no
    // empty line.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class ConvertCliTest : public ::testing::Test {
  protected:
    void SetUp() override {
        work = TempHomeEnvironment::Root() /
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Clearing the data and Pictures folders keeps desktop settings and default outputs from
        // earlier tests out of this one.
        fs::remove_all(work);
        fs::create_directories(work / "in");
        fs::remove_all(TempHomeEnvironment::Root() / "data");
        fs::remove_all(TempHomeEnvironment::Root() / "Pictures");
    }

    RunResult Run(std::vector<std::string> args) {
        const fs::path outFile = work / "stdout.txt", errFile = work / "stderr.txt";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // File actions reopen descriptors 1 and 2 in the child onto files in the work folder, read
        // back only after the child has ended, so all output is captured.
        posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        args.insert(args.begin(), PALOMARIX_CONVERT_BINARY);
        std::vector<char*> argv;
        // The pointers stay valid because args lives until the function returns; argv must end
        // with a null entry.
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        pid_t child = 0;
        RunResult result;
        const int spawned = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(spawned, 0);
        if (spawned != 0) return result;
        int status = 0;
        ::waitpid(child, &status, 0);
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        result.out = ReadFile(outFile);
        result.err = ReadFile(errFile);
        return result;
    }

    // Copies corpus files into the input folder under the given names.
    void Stage(const std::vector<std::pair<std::string, std::string>>& files) {
        // With default options copy_file throws if the target exists, so each name can be staged
        // only once per test.
        for (const auto& [from, to] : files) fs::copy_file(kCorpus / from, work / "in" / to);
    }

    // Standard output holds the driver's lines only: one per file and the summary, sorted here.
    static std::vector<std::string> ReportLines(const std::string& out) {
        std::vector<std::string> lines = SplitLines(out);
        // Sorted because with several jobs the files may finish in any order.
        std::sort(lines.begin(), lines.end());
        return lines;
    }

    fs::path work;
};

TEST_F(ConvertCliTest, UsageErrorsExitWithTwoAndConvertNothing) {
    Stage({{"camera/nikon_300x200_nclx.heic", "a.heic"}});
    const std::string input = (work / "in/a.heic").string();
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{}, "no input file or folder given"},
        {{"-f", "png"}, "no input file or folder given"},
        {{"-x", input}, "unknown option '-x'"},
        {{"--frobnicate", input}, "unknown option '--frobnicate'"},
        {{"-f", "gif", input}, "unknown format 'gif'"},
        {{"-f", "JPG", input}, "unknown format 'JPG'"},
        {{"-q", "101", input}, "quality must be a whole number from 0 to 100"},
        {{"-q", "-1", input}, "quality must be a whole number from 0 to 100"},
        {{"-q", "9x", input}, "quality must be a whole number from 0 to 100"},
        {{"-q", "", input}, "quality must be a whole number from 0 to 100"},
        {{"-j", "0", input}, "jobs must be a whole number from 1 to 64"},
        {{"-o", "", input}, "the output folder must not be empty"},
        {{input, "-f"}, "option '-f' needs a value"},
    };
    // Each usage error must exit with 2, name the problem and print the usage text on standard
    // error, and write nothing to standard output; the last case leaves -f without a value.
    for (const auto& c : cases) {
        const RunResult result = Run(c.args);
        EXPECT_EQ(result.exitCode, 2) << c.message;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("Usage: palomarix-convert"), std::string::npos) << c.message;
        EXPECT_EQ(result.out, "") << c.message;
    }
    // A missing input is named without the whole usage text.
    const std::string missing = (work / "in/missing.heic").string();
    const RunResult result = Run({input, missing});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.err, "palomarix-convert: no such file or folder: " + missing + "\n");
    EXPECT_EQ(result.out, "");
    // The valid input is not converted either, so nothing appears in the default output folder.
    EXPECT_FALSE(fs::exists(TempHomeEnvironment::Root() / "Pictures/Heic/a.jpg"));

    // Help exits with 0 and starts standard output with the usage line.
    const RunResult help = Run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind("Usage: palomarix-convert [-f jpg|png|bmp] [-q QUALITY] [--no-exif] "
                             "[-o OUTDIR] [-j JOBS] INPUT...\n",
                             0),
              0u);
}

TEST_F(ConvertCliTest, ConvertsTheHeifFilesOfAFolder) {
    Stage({{"camera/nikon_300x200_nclx.heic", "nikon.heic"},
           {"chroma/blue_444.heic", "blue.HEIC"},
           {"alpha/blue_alpha.heic", "alpha.heif"},
           {"mono/mono8_128x128.heif", "mono.HEIF"},
           {"chroma/blue_422.heic", "cam.HIF"},
           {"chroma/blue_422.heic", "skipped.hiff"},
           {"chroma/blue_422.heic", "skipped.jpg"}});
    // Missing levels of the output folder must be created.
    const fs::path out = work / "out/made/here";
    const RunResult result =
        Run({"-f", "png", "-j", "2", "-o", out.string(), (work / "in").string()});
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;

    const std::string in = (work / "in").string();
    std::vector<std::string> expected;
    for (const char* name : {"alpha", "blue", "cam", "mono", "nikon"}) {
        // Each expected line uses the extension the file was staged with; matching ignores case
        // for heic, heif and hif, while .hiff and .jpg in a folder are skipped.
        const auto ext = std::string(name) == "blue"    ? ".HEIC"
                         : std::string(name) == "alpha" ? ".heif"
                         : std::string(name) == "mono"  ? ".HEIF"
                         : std::string(name) == "cam"   ? ".HIF"
                                                        : ".heic";
        expected.push_back("converted: " + in + "/" + name + ext + " -> " + out.string() + "/" +
                           name + ".png");
        // Each output keeps its stem, takes the .png extension and starts with the PNG signature.
        EXPECT_EQ(ReadFile(out / (std::string(name) + ".png")).substr(0, 8), "\x89PNG\r\n\x1a\n")
            << name;
    }
    expected.push_back("5 converted, 0 failed");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ReportLines(result.out), expected);
    EXPECT_FALSE(fs::exists(out / "skipped.png"));
    // The summary is checked on the unsorted output: it must come after every file's line.
    EXPECT_EQ(SplitLines(result.out).back(), "5 converted, 0 failed");
}

TEST_F(ConvertCliTest, InvalidFilesFailOneByOneAndTheRunReportsIt) {
    std::vector<std::string> invalid;
    for (const auto& entry : fs::directory_iterator(kCorpus / "invalid")) {
        fs::copy_file(entry.path(), work / "in" / entry.path().filename());
        // Every file of the invalid folder yields one line starting with this prefix.
        invalid.push_back("failed: " + (work / "in" / entry.path().filename()).string() + ": ");
    }
    ASSERT_FALSE(invalid.empty());
    Stage({{"camera/nikon_300x200_nclx.heic", "good.heic"}});
    const fs::path out = work / "out";
    const RunResult result = Run({"-o", out.string(), (work / "in").string()});
    // One failure is enough for exit status 1, while the valid file is still converted in the
    // default format.
    EXPECT_EQ(result.exitCode, 1) << result.out << result.err;

    // Each failure's line carries the job's reason after the path; nothing else is printed.
    std::vector<std::string> lines = ReportLines(result.out);
    for (std::string& line : lines) {
        for (const std::string& failedPrefix : invalid) {
            if (line.rfind(failedPrefix, 0) != 0) continue;
            EXPECT_GT(line.size(), failedPrefix.size()) << "no reason in: " << line;
            // The reason text differs per file, so after checking one is present each line is cut
            // back to its prefix for comparison.
            line = failedPrefix;
        }
    }
    std::vector<std::string> expected = invalid;
    expected.push_back("converted: " + (work / "in/good.heic").string() + " -> " +
                       (out / "good.jpg").string());
    expected.push_back("1 converted, " + std::to_string(invalid.size()) + " failed");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(ReadFile(out / "good.jpg").substr(0, 3), "\xFF\xD8\xFF");
    EXPECT_EQ(result.err, "") << "reasons travel with the statuses, not on standard error";
}

TEST_F(ConvertCliTest, DefaultsComeFromTheDesktopSettings) {
    // An input named as a file is converted whatever its extension; the format comes from
    // image-format in the desktop configure.ini and the folder defaults to ~/Pictures/Heic.
    Stage({{"camera/nikon_300x200_nclx.heic", "photo.data"}});  // a file is taken whatever its name
    const fs::path config = TempHomeEnvironment::Root() / "data/Palomarix/Config";
    fs::create_directories(config);
    std::ofstream(config / "configure.ini") << "[global]\nimage-format=bmp\n";

    RunResult result = Run({(work / "in/photo.data").string()});
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    const fs::path defaultFolder = TempHomeEnvironment::Root() / "Pictures/Heic";
    EXPECT_EQ(ReadFile(defaultFolder / "photo.bmp").substr(0, 2), "BM");

    const fs::path chosen = work / "chosen";
    std::ofstream(config / "configure.ini")
        << "[global]\nimage-format=jpg\noutput-dir= " << chosen.string() << " \n";
    result = Run({(work / "in/photo.data").string()});
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_EQ(ReadFile(chosen / "photo.jpg").substr(0, 3), "\xFF\xD8\xFF");
}

TEST_F(ConvertCliTest, QualityAndExifReachTheJpegWriter) {
    Stage({{"camera/nikon_300x200_nclx.heic", "n.heic"}});
    const std::string input = (work / "in/n.heic").string();
    const auto convert = [&](std::vector<std::string> options, const char* folder) {
        // Each run writes to its own folder so the three results can be compared.
        options.insert(options.end(), {"-o", (work / folder).string(), input});
        const RunResult result = Run(options);
        EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
        return ReadFile(work / folder / "n.jpg");
    };
    const std::string low = convert({"-q", "5"}, "low");
    const std::string high = convert({"-q", "100"}, "high");
    const std::string noExif = convert({"--no-exif", "-q", "100"}, "noexif");
    EXPECT_LT(low.size(), high.size());
    // The length is given because the marker holds two NULs; it is present by default and absent
    // with --no-exif.
    const std::string exifMarker("Exif\0\0", 6);
    EXPECT_NE(high.find(exifMarker), std::string::npos);
    EXPECT_EQ(noExif.find(exifMarker), std::string::npos);
}

TEST_F(ConvertCliTest, AnOutputFolderThatCannotBeMadeFailsTheRun) {
    Stage({{"camera/nikon_300x200_nclx.heic", "n.heic"}});
    // A regular file in the path means the output folder cannot be made, so the run fails with
    // status 1.
    std::ofstream(work / "blocker") << "a file";
    const RunResult result =
        Run({"-o", (work / "blocker/out").string(), (work / "in/n.heic").string()});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("cannot create the output folder"), std::string::npos) << result.err;
}

TEST_F(ConvertCliTest, AnEmptyFolderIsNothingToDo) {
    // An empty folder still exits with 0 and prints the summary line, with the note on standard
    // error.
    const RunResult result = Run({(work / "in").string()});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.err.find("no HEIF files to convert"), std::string::npos);
    EXPECT_EQ(result.out, "0 converted, 0 failed\n");
}

}  // namespace
