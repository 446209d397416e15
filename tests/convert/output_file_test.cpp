// Output files appear whole or not at all.
#include "convert/output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "convert/conversion_task.h"
#include "convert_test_support.h"
#include "platform/atomic_file.h"
#include "platform/message_queue.h"

namespace ct = convert_test;

namespace {

// Makes every write beyond `bytes` fail as on a full disk, for the life of the object.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limited = previous_;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }

  private:
    rlimit previous_{};
    void (*previousHandler_)(int);
};

const ct::Bytes kEarlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};

}  // namespace

// A write that fails part-way (full disk) leaves the earlier file of
// that name as it was and no temporary file.
TEST(OutputFileTest, FailedWriteKeepsTheEarlierFile) {
    struct Case {
        std::string input;
        std::string format;
        rlim_t limit;
    };
    const std::vector<Case> cases = {
        {"camera/nikon_300x200_nclx.heic", "jpg", 4096},
        {"camera/nikon_300x200_nclx.heic", "png", 4096},
        {"camera/nikon_300x200_nclx.heic", "bmp", 4096},
        {"alpha/with-alpha-512x512.heic", "bmp", (1 << 20) + 16},  // fails at the final flush
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input + " -> " + c.format);
        ct::ScratchFolder folder;
        const std::string output = folder.Path("out." + c.format);
        ct::WriteBytes(output, kEarlier);
        ct::JobOutcome outcome;
        {
            FileSizeLimit limit(c.limit);
            outcome = ct::RunJob(ct::CorpusPath(c.input), output, c.format);
        }
        ASSERT_EQ(outcome.notifications.size(), 2u);
        EXPECT_EQ(outcome.notifications[1].status, STATUS_FAILED);
        EXPECT_NE(outcome.errors.find("could not write image\n"), std::string::npos)
            << outcome.errors;
        EXPECT_TRUE(ct::ReadBytes(output) == kEarlier);
        EXPECT_EQ(folder.Entries(), std::vector<std::string>{"out." + c.format});
    }
}

TEST(OutputFileTest, SuccessReplacesTheEarlierFileWithUsualPermissions) {
    ct::ScratchFolder folder;
    const std::string target = folder.Path("out.bin");
    ct::WriteBytes(target, kEarlier);
    const mode_t mask = umask(022);
    {
        OutputFile out;
        ASSERT_TRUE(out.Open(target));
        ASSERT_TRUE(out.Write("new", 3));
        EXPECT_TRUE(ct::ReadBytes(target) == kEarlier);  // nothing visible before Commit
        ASSERT_TRUE(out.Commit());
    }
    umask(mask);
    EXPECT_EQ(ct::ReadBytes(target), (ct::Bytes{'n', 'e', 'w'}));
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"out.bin"});
}

TEST(OutputFileTest, AbandonedWriteLeavesNothing) {
    ct::ScratchFolder folder;
    {
        OutputFile out;
        ASSERT_TRUE(out.Open(folder.Path("out.bin")));
        ASSERT_TRUE(out.Write("partial", 7));
        EXPECT_EQ(folder.Entries().size(), 1u);  // the temporary file
    }
    EXPECT_TRUE(folder.Entries().empty());
}

// Two jobs writing one name at the same time end with one whole file from one of them.
TEST(OutputFileTest, ConcurrentJobsOnOneNameLeaveOneWholeFile) {
    ct::ScratchFolder folder;
    const std::vector<std::string> inputs = {ct::CorpusPath("alpha/with-alpha-512x512.heic"),
                                             ct::CorpusPath("transform/rainbow_451x461_clap.heic")};
    std::vector<ct::Bytes> references;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const std::string reference = folder.Path("reference" + std::to_string(i) + ".bmp");
        ct::RunJob(inputs[i], reference, "bmp");
        references.push_back(ct::ReadBytes(reference));
        ASSERT_GT(references.back().size(), 1078u);
    }
    HWND owner = CreateWindowHandle([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    const std::string shared = folder.Path("shared.bmp");
    for (int round = 0; round < 4; ++round) {
        ConversionTask first;
        ConversionTask second;
        ASSERT_TRUE(first.Start(owner, inputs[0], shared, "bmp", 90, true, 2 * round));
        ASSERT_TRUE(second.Start(owner, inputs[1], shared, "bmp", 90, true, 2 * round + 1));
        const auto statuses = ct::CollectStatuses(owner, 4);
        ASSERT_EQ(statuses.size(), 4u);
        for (const auto& s : statuses) EXPECT_NE(s.status, STATUS_FAILED);
        const auto result = ct::ReadBytes(shared);
        EXPECT_TRUE(result == references[0] || result == references[1]) << "round " << round;
    }
    DestroyWindowHandle(owner);
    EXPECT_EQ(folder.Entries().size(), 3u);  // the two references and the shared file
}

namespace {

void MakeFileAged(const std::string& path, std::chrono::seconds age) {
    ct::WriteBytes(path, {1});
    const auto when = std::chrono::system_clock::now() - age;
    const timespec stamp{std::chrono::system_clock::to_time_t(when), 0};
    const timespec times[2] = {stamp, stamp};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

}  // namespace

// A job killed mid-write leaves its temporary file; the next batch into the folder removes the
// old ones of ours and nothing else.
TEST(OutputFileTest, StaleTemporaryFilesOfOursAreRemovedAndNothingElse) {
    ct::ScratchFolder folder;
    const std::vector<std::string> ours = {".IMG_1.jpg.a1b2c3d4.palomarix-part",
                                           ".x.png.00000000.palomarix-part"};
    for (const auto& name : ours) MakeFileAged(folder.Path(name), std::chrono::hours(1));
    const std::vector<std::string> kept = {
        ".IMG_2.jpg.a1b2c3d4.palomarix-part.x",  // not our form
        ".IMG_3.jpg.A1B2C3D4.palomarix-part",    // not our form
        "IMG_4.jpg.a1b2c3d4.palomarix-part",     // not hidden
        ".IMG_5.jpg.a1b2c3d4.part",              // someone else's
        "IMG_6.jpg",
    };
    for (const auto& name : kept) MakeFileAged(folder.Path(name), std::chrono::hours(1));
    const std::string fresh = ".IMG_7.jpg.zzzzzzzz.palomarix-part";  // maybe still written
    MakeFileAged(folder.Path(fresh), std::chrono::seconds(0));

    EXPECT_EQ(RemoveStaleTemporaryFiles(folder.Path(""), std::chrono::minutes(5)), 2);
    std::vector<std::string> expected = kept;
    expected.push_back(fresh);
    std::sort(expected.begin(), expected.end());
    auto entries = folder.Entries();
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, expected);
    EXPECT_EQ(RemoveStaleTemporaryFiles(folder.Path("missing"), std::chrono::minutes(5)), 0);
}

// At quit, the files of writers still at work are removed; their writers then fail cleanly.
TEST(OutputFileTest, UnfinishedFilesAreRemovedWhenTheProgramEnds) {
    ct::ScratchFolder folder;
    OutputFile out;
    ASSERT_TRUE(out.Open(folder.Path("IMG_1.jpg")));
    ASSERT_TRUE(out.Write("abc", 3));
    ASSERT_EQ(folder.Entries().size(), 1u);
    EXPECT_TRUE(IsTemporaryFileName(folder.Entries().front())) << folder.Entries().front();
    RemoveUnfinishedTemporaryFiles();
    EXPECT_TRUE(folder.Entries().empty());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(out.Commit());
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(folder.Entries().empty());
}
