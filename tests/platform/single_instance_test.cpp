/*
 * Runs the probe program (PROBE) as separate processes and judges from their printed lines how a
 * first instance and later starts meet through the lock and the local socket. Each test gives the
 * processes a fresh XDG_RUNTIME_DIR inside a temporary folder. Start launches a probe and keeps it
 * in running so TearDown can kill whatever is still alive. WaitForLine reads output until a given
 * line appears, and RunSecond runs a "second" start to its end and returns its trimmed output. A
 * last test checks the runtime folder used when XDG_RUNTIME_DIR points nowhere.
 */
#include "platform/single_instance.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Passed to the probe as its name argument; the stray client below builds the socket path from it.
constexpr char kName[] = "PalomarixProcessMutex";

class SingleInstanceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(runtime.isValid());
        env = QProcessEnvironment::systemEnvironment();
        // The private runtime folder keeps each test's lock and socket apart from other tests and
        // from a running program.
        env.insert("XDG_RUNTIME_DIR", runtime.path());
    }
    void TearDown() override {
        for (auto& p : running) {
            p->kill();
            p->waitForFinished();
        }
    }

    QProcess* Start(const char* mode) {
        running.push_back(std::make_unique<QProcess>());
        QProcess* p = running.back().get();
        p->setProcessEnvironment(env);
        p->start(PROBE, {kName, mode});
        EXPECT_TRUE(p->waitForStarted());
        return p;
    }
    // Waits until the process printed `line`; returns everything it printed so far.
    static QByteArray WaitForLine(QProcess* p, const QByteArray& line) {
        QByteArray seen;
        // Also stops after a 10-second silence or when the process ends, so callers must check
        // that the returned text holds the line.
        while (!seen.contains(line + "\n")) {
            if (!p->waitForReadyRead(10000)) break;
            seen += p->readAllStandardOutput();
        }
        return seen;
    }
    // Runs a second start to its end; returns what it printed.
    QByteArray RunSecond() {
        QProcess* p = Start("second");
        EXPECT_TRUE(p->waitForFinished(10000));
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0);
        return p->readAllStandardOutput().trimmed();
    }

    QTemporaryDir runtime;
    QProcessEnvironment env;
    std::vector<std::unique_ptr<QProcess>> running;
};

TEST_F(SingleInstanceTest, SecondStartAsksTheListeningFirstToComeForward) {
    QProcess* first = Start("first");
    ASSERT_TRUE(WaitForLine(first, "listening").contains("listening"));
    EXPECT_EQ(RunSecond(), "asked:1");
    EXPECT_TRUE(WaitForLine(first, "come-forward").contains("come-forward"));
    // Still the one instance: a third start is turned away as well.
    EXPECT_EQ(RunSecond(), "asked:1");
}

TEST_F(SingleInstanceTest, SecondStartWhileTheFirstIsStartingUpEndsSilently) {
    QProcess* first = Start("unmarked");
    ASSERT_TRUE(WaitForLine(first, "locked").contains("locked"));
    EXPECT_EQ(RunSecond(), "asked:0");
    // Gives the unmarked holder 300 ms to print; it must stay silent because it never listens.
    first->waitForReadyRead(300);
    EXPECT_EQ(first->readAllStandardOutput(), "");
}

TEST_F(SingleInstanceTest, CrashedHoldersLockAndSocketAreTakenOver) {
    QProcess* crashed = Start("first");
    ASSERT_TRUE(WaitForLine(crashed, "listening").contains("listening"));
    // Killing leaves the lock and socket behind as a crash would, and the next first start must
    // still take over both.
    crashed->kill();
    crashed->waitForFinished();

    QProcess* next = Start("first");
    ASSERT_TRUE(WaitForLine(next, "listening").contains("listening"));
    EXPECT_EQ(RunSecond(), "asked:1");
}

TEST_F(SingleInstanceTest, StrayClientsDoNotBringTheWindowForward) {
    QProcess* first = Start("first");
    ASSERT_TRUE(WaitForLine(first, "listening").contains("listening"));
    QLocalSocket stray;
    stray.connectToServer(runtime.path() + "/" + kName + ".socket");
    ASSERT_TRUE(stray.waitForConnected(5000));
    // Any request other than the one the program sends is answered with "0" and does not trigger
    // the come-forward callback.
    stray.write("raise please\n");
    ASSERT_TRUE(stray.waitForReadyRead(5000));
    EXPECT_EQ(stray.readLine(), "0\n");
    first->waitForReadyRead(300);
    EXPECT_EQ(first->readAllStandardOutput(), "");
}

TEST(UserRuntimeFolderTest, FallsBackToAPrivateFolderInTmp) {
    QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", "/nonexistent/runtime");
    std::string folder = UserRuntimeFolder();
    qputenv("XDG_RUNTIME_DIR", saved);
    // The fallback is a per-user folder under /tmp named with the uid, created with mode 0700.
    EXPECT_EQ(folder, "/tmp/palomarix-" + std::to_string(getuid()));
    struct stat info {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

}  // namespace
