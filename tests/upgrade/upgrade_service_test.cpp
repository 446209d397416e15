// The upgrade check against the real service: nothing new, an offer declined, an offer taken
// (downloaded, verified, launched, the program ended), a forced offer, and installers whose size
// or SHA-256 is not the announced one.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSlider>

#include "common/settings_store.h"
#include "common/text_convert.h"
#include "platform/window_widget.h"
#include "test_service.h"
#include "upgrade/download_dialog_link.h"
#include "upgrade/download_progress.h"
#include "upgrade/upgrade_check.h"
#include "upgrade_test_support.h"

namespace {

namespace fs = std::filesystem;

// Counts the progress messages the download dialog handles: its window procedure is wrapped as
// soon as it shows (progress arrives through the event loop, which the dialog reaches only then).
class ProgressCounter : public QObject {
  public:
    ProgressCounter() {
        count_ = 0;
        last_ = -1;
        qApp->installEventFilter(this);
    }
    ~ProgressCounter() override { qApp->removeEventFilter(this); }
    int Count() const { return count_; }
    int Last() const { return last_; }

  protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() != QEvent::Show || object->objectName() != "download-slider")
            return false;
        HWND dialog = WindowFromWidget(static_cast<QWidget*>(object)->window());
        if (dialog && dialog != wrapped_) {
            wrapped_ = dialog;
            original_ = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrW(dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Counting)));
        }
        return false;
    }

  private:
    static LRESULT Counting(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_DOWNLOAD_PROGRESS) {
            ++count_;
            last_ = static_cast<int>(wParam);
        }
        return CallWindowProcW(original_, hwnd, message, wParam, lParam);
    }

    HWND wrapped_ = nullptr;
    static inline WNDPROC original_ = nullptr;
    static inline int count_ = 0;  // UI thread only
    static inline int last_ = -1;
};

class UpgradeServiceTest : public UpgradeTest {
  protected:
    static void SetUpTestSuite() {
        MainWindowTest::SetUpTestSuite();
        service_ = TestService::Start().release();
    }
    static void TearDownTestSuite() {
        delete service_;
        service_ = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(service_, nullptr) << "the service did not start";
        UpgradeTest::SetUp();
        ASSERT_TRUE(WriteSetting(kServiceBaseUrlKey, AnsiToWide(service_->BaseUrl())));
        ASSERT_TRUE(WriteSetting(kServiceCaFileKey, AnsiToWide(service_->CaFile())));
    }

    static inline TestService* service_ = nullptr;
};

TEST_F(UpgradeServiceTest, NothingNewIsSilentAtStartAndSaidFromTheMenu) {
    service_->PublishInstaller(WriteInstaller("setup-1.1.0.sh"), "1.1.0", false);
    testing::internal::CaptureStdout();
    EXPECT_EQ(CheckAtStart(Settings()), 0);
    ConfirmOwnerlessPrompt();
    EXPECT_EQ(CheckFromMenu(Settings()), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(dialogTexts, std::vector<QString>{QString::fromWCharArray(kNoNewVersionText)});
    EXPECT_NE(out.find("message: {\"app_name\":\"Palomarix\"}\n"), std::string::npos) << out;
    EXPECT_NE(out.find("response: {"), std::string::npos) << out;
    EXPECT_NE(out.find("routeMajorVersion: 1 routeMinorVersion: 1 routeRevisionVersion: 0\n"
                       "localMajorVersion: 1 localMinorVersion: 1 localRevisionVersion: 0\n"),
              std::string::npos)
        << out;
    EXPECT_TRUE(Downloaded().empty());
}

// The same through the main window: its menu's message runs the check and returns its result.
TEST_F(UpgradeServiceTest, MenuMessageOfTheMainWindowRunsTheCheck) {
    service_->PublishInstaller(WriteInstaller("setup-1.0.9.sh"), "1.0.9", false);
    ConfirmOwnerlessPrompt();
    EXPECT_EQ(SendMessageW(hwnd, WM_CHECK_UPGRADE, 0, 0), 0);
    EXPECT_EQ(dialogTexts, std::vector<QString>{QString::fromWCharArray(kNoNewVersionText)});
}

TEST_F(UpgradeServiceTest, DeclinedOfferDownloadsNothing) {
    service_->PublishInstaller(WriteInstaller("setup-1.1.1.sh"), "1.1.1", false);
    AnswerSkinDialog(L"msgCancel");
    EXPECT_EQ(CheckAtStart(Settings()), 0);
    EXPECT_EQ(dialogTexts, std::vector<QString>{QString::fromWCharArray(L"发现新版本啦!")});
    EXPECT_TRUE(Downloaded().empty());
    EXPECT_FALSE(programEnded);
    EXPECT_FALSE(fs::exists(InstallerRecord()));
}

TEST_F(UpgradeServiceTest, AcceptedOfferDownloadsVerifiesLaunchesAndEndsTheProgram) {
    const fs::path installer = WriteInstaller("Palomarix-1.1.1-Linux.sh", 300 * 1024);
    service_->PublishInstaller(installer, "1.1.1", false);
    TakeNewPercentage(0);  // as at the start of a process
    ProgressCounter progress;
    AnswerSkinDialog(L"msgConfirm");
    EXPECT_EQ(CheckAtStart(Settings()), 0);
    EXPECT_TRUE(programEnded);
    EXPECT_EQ(WaitForInstallerRecord(),
              "--prefix=" + (home / ".local").string() + " --skip-license --exclude-subdir\n");
    // The verified installer under its own name, executable, and nothing else left behind.
    EXPECT_EQ(Downloaded(), std::vector<std::string>{"Palomarix-1.1.1-Linux.sh"});
    const fs::path downloaded = DownloadFolder() / "Palomarix-1.1.1-Linux.sh";
    EXPECT_EQ(FileText(downloaded), FileText(installer));
    EXPECT_EQ(fs::status(downloaded).permissions() & fs::perms::all, fs::perms::owner_all);
    // Whole percent only: at most a hundred changes, ending at 100.
    EXPECT_GE(progress.Count(), 50);
    EXPECT_LE(progress.Count(), 100);
    EXPECT_EQ(progress.Last(), 100);
}

TEST_F(UpgradeServiceTest, ForcedOfferHasNoCancelButton) {
    service_->PublishInstaller(WriteInstaller("setup-2.0.0.sh"), "2.0.0", true);
    bool hadCancel = true;
    Answer([&](QWidget* dialog) {
        hadCancel = ControlIn(WindowFromWidget(dialog), L"msgCancel") != nullptr;
        PressDialogButton(dialog, L"msgConfirm");
    });
    EXPECT_EQ(CheckAtStart(Settings()), 0);
    EXPECT_FALSE(hadCancel);
    EXPECT_TRUE(programEnded);
    EXPECT_FALSE(WaitForInstallerRecord().empty());
}

// What the service announces and what it sends differ: nothing is launched or left behind, the
// failure is logged, and the dialog closes.
TEST_F(UpgradeServiceTest, InstallerThatIsNotTheAnnouncedOneIsNotLaunched) {
    const fs::path installer = WriteInstaller("setup-1.1.1.sh", 20000);
    const struct {
        const char* key;
        std::string value;
    } cases[] = {
        {"sha256", std::string(64, 'a')},
        {"size", std::to_string(fs::file_size(installer) + 1)},
        {"size", std::to_string(fs::file_size(installer) - 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.value);
        service_->PublishInstaller(installer, "1.1.1", false);
        service_->Configure({"upgrade", c.key, c.value});
        dialogTexts.clear();
        AnswerSkinDialog(L"msgConfirm");
        testing::internal::CaptureStderr();
        EXPECT_EQ(CheckAtStart(Settings()), 0);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("升级失败"), std::string::npos) << log;
        EXPECT_NE(log.find("HttpDownload"), std::string::npos) << log;
        EXPECT_TRUE(WaitForAnswers());
        EXPECT_FALSE(programEnded);
        EXPECT_FALSE(fs::exists(InstallerRecord()));
        EXPECT_TRUE(Downloaded().empty());
    }
}

// Nothing replaced: the probe runs the check at start as the program does; the installer runs
// and the process ends with status 0.
TEST_F(UpgradeServiceTest, ProgramEndsWithStatusZeroOnceTheInstallerRuns) {
    service_->PublishInstaller(WriteInstaller("setup-1.1.1.sh"), "1.1.1", false);
    QProcess probe;
    probe.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    probe.start(PALOMARIX_UPGRADE_PROBE, {PALOMARIX_SOURCE_DIR "/skin/"});
    ASSERT_TRUE(probe.waitForStarted());
    ASSERT_TRUE(WaitUntil([&] { return probe.state() == QProcess::NotRunning; }, 30000))
        << probe.readAll().toStdString();
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.exitCode(), 0) << probe.readAll().toStdString();
    EXPECT_FALSE(WaitForInstallerRecord().empty());
}

// The installer CPack made from this build, published as the next version: it installs the
// program for this user, and the installed program starts far enough to have loaded its skin and
// to ask the service again, with its own version.
TEST_F(UpgradeServiceTest, PackagedInstallerInstallsAProgramThatStarts) {
    ASSERT_TRUE(fs::exists(PALOMARIX_TEST_INSTALLER)) << PALOMARIX_TEST_INSTALLER;
    service_->PublishInstaller(PALOMARIX_TEST_INSTALLER, "1.1.1", false);
    AnswerSkinDialog(L"msgConfirm");
    EXPECT_EQ(CheckAtStart(Settings()), 0);
    ASSERT_TRUE(programEnded);

    const fs::path prefix = home / ".local";
    const fs::path installed = prefix / "bin" / "palomarix";
    const fs::path layout = prefix / "lib" / "palomarix" / "skin" / "MainWindow.xml";
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(installed) && fs::exists(layout); }, 20000));
    EXPECT_TRUE(fs::exists(prefix / "bin" / "palomarix-convert"));
    EXPECT_NE(FileText(prefix / "share" / "applications" / "palomarix.desktop")
                  .find("MimeType=image/heic;image/heif;"),
              std::string::npos);
    EXPECT_TRUE(fs::exists(prefix / "share/icons/hicolor/256x256/apps/palomarix.png"));

    // A desktop session of its own, so that it does not find this test as a running instance.
    const fs::path runtime = home / "installed-runtime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.string()));
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QString::fromStdString(installed.string()), {});
    ASSERT_TRUE(program.waitForStarted());
    QByteArray output;
    const bool asked = WaitUntil(
        [&] {
            output += program.readAll();
            return output.contains(
                       "localMajorVersion: 1 localMinorVersion: 1 "
                       "localRevisionVersion: 0") ||
                   program.state() == QProcess::NotRunning;
        },
        20000);
    const bool running = program.state() == QProcess::Running;
    program.kill();
    program.waitForFinished();
    EXPECT_TRUE(asked && running) << output.toStdString();
    EXPECT_TRUE(output.contains("message: {\"app_name\":\"Palomarix\"}")) << output.toStdString();
}

TEST_F(UpgradeServiceTest, ServiceThatDoesNotAnswerShowsNothing) {
    service_->Stop();
    testing::internal::CaptureStdout();
    EXPECT_EQ(CheckFromMenu(Settings()), -1);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(dialogTexts.empty());
    EXPECT_TRUE(service_->Restart());
}

}  // namespace
