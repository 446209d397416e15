// The data folder `init` makes, the configuration's checks, the SMS command seam and the INI
// editing the configuration relies on.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "service/ini_file.h"
#include "service/service_config.h"
#include "service_client.h"
#include "test_service.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct ProcessRun {
    int status = -1;
    std::string output;
};

// Runs the service binary to completion (commands that end by themselves).
ProcessRun RunService(const std::vector<std::string>& args, const fs::path& outputFile) {
    std::vector<std::string> copies = args;
    std::string binary = PALOMARIX_SERVICE_BINARY;
    std::vector<char*> argv{binary.data()};
    for (auto& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    ProcessRun run;
    if (posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    std::ifstream in(outputFile);
    std::ostringstream text;
    text << in.rdbuf();
    run.output = text.str();
    return run;
}

class TempFolder {
  public:
    TempFolder() {
        std::string path = (fs::temp_directory_path() / "palomarix-setup-XXXXXX").string();
        EXPECT_NE(mkdtemp(path.data()), nullptr);
        path_ = path;
    }
    ~TempFolder() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

TEST(SetupTest, InitMakesACompleteDataFolderWithPrivateSecretsAndRefusesToRedoIt) {
    TempFolder temp;
    const fs::path data = temp.path() / "nested" / "data";
    const ProcessRun init = RunService({"init", data.string()}, temp.path() / "out");
    ASSERT_EQ(init.status, 0) << init.output;
    for (const char* name : {"service.ini", "ca.pem", "server.pem", "server-key.pem",
                             "accounts.sqlite", "sms-outbox.jsonl", "downloads"}) {
        EXPECT_TRUE(fs::exists(data / name)) << name;
    }
    EXPECT_FALSE(fs::exists(data / "ca-key.pem"));
    for (const char* secret : {"server-key.pem", "sms-outbox.jsonl"}) {
        struct stat info {};
        ASSERT_EQ(stat((data / secret).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 077, 0u) << secret;
    }
    std::string error;
    const auto config = LoadServiceConfig(data.string(), &error);
    ASSERT_TRUE(config) << error;
    EXPECT_EQ(config->listenHost, "127.0.0.1");
    EXPECT_EQ(config->listenPort, 18443);
    EXPECT_EQ(config->passwords.argon2MemoryBytes, 19u << 20);
    EXPECT_EQ(config->passwords.argon2Passes, 2u);

    const ProcessRun again = RunService({"init", data.string()}, temp.path() / "out");
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.output.find("already a data folder"), std::string::npos) << again.output;
}

TEST(SetupTest, ABadSettingStopsTheServiceWithItsName) {
    TempFolder temp;
    const fs::path data = temp.path() / "data";
    ASSERT_EQ(RunService({"init", data.string()}, temp.path() / "out").status, 0);
    const struct {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"server", "listen", "127.0.0.1"},          {"server", "listen", "127.0.0.1:99999"},
        {"passwords", "argon2-memory-kib", "1024"},  // below OWASP's minimum
        {"passwords", "argon2-passes", "1"},        {"codes", "max-wrong-tries", "many"},
        {"upgrade", "sha256", "not hex"},           {"upgrade", "file", "../service.ini"},
    };
    const std::string iniPath = (data / "service.ini").string();
    std::string original;
    {
        std::ifstream in(iniPath);
        std::ostringstream text;
        text << in.rdbuf();
        original = text.str();
    }
    for (const auto& c : cases) {
        IniFile ini = IniFile::FromText(original);
        ini.Set(c.section, c.key, c.value);
        std::string error;
        ASSERT_TRUE(ini.Save(iniPath, &error)) << error;
        const ProcessRun run = RunService({"run", data.string()}, temp.path() / "out");
        EXPECT_EQ(run.status, 1) << c.key;
        EXPECT_NE(run.output.find(c.key), std::string::npos) << run.output;
    }
    EXPECT_EQ(RunService({"run", (temp.path() / "none").string()}, temp.path() / "out").status, 1);
    EXPECT_EQ(RunService({"start", data.string()}, temp.path() / "out").status, 2);
}

TEST(SetupTest, AnSmsCommandGetsEachCodeOnItsInputAndItsFailureIsReported) {
    auto service = TestService::Start(
        {{"sms", "command", "cat >> sent.jsonl; grep -q 13900139000 sent.jsonl && exit 3; true"}});
    ASSERT_TRUE(service);
    // The command runs in the service's folder; the relative file lands there.
    const ServiceClient client(*service);
    const ServiceReply sent = client.Get("/v1/smsnotify/forgot/13800138000");
    EXPECT_EQ(sent.status, 200) << service->Log();
    EXPECT_EQ(service->LastCode("13800138000", "forgot"), "") << "nothing in the outbox";
    std::ifstream sentFile(service->DataDir() + "/sent.jsonl");
    std::string line;
    ASSERT_TRUE(std::getline(sentFile, line));
    Json::Value entry;
    ASSERT_TRUE(Json::Reader().parse(line, entry)) << line;
    EXPECT_EQ(entry["phone"].asString(), "13800138000");
    EXPECT_EQ(entry["purpose"].asString(), "forgot");
    EXPECT_EQ(entry["code"].asString().size(), 6u);
    EXPECT_GT(entry["time"].asInt64(), 1600000000);

    const ServiceReply failed = client.Get("/v1/smsnotify/forgot/13900139000");
    EXPECT_EQ(failed.status, 503);
    EXPECT_EQ(failed.Ret(), 500002);
}

TEST(IniFileTest, SetKeepsCommentsAndOrderAndAddsMissingKeysAndSections) {
    IniFile ini =
        IniFile::FromText("# head\n[server]\n; note\nlisten = 1.2.3.4:5\n\n[sms]\ncommand=x = y\n");
    EXPECT_EQ(ini.Get("server", "listen"), "1.2.3.4:5");
    EXPECT_EQ(ini.Get("sms", "command"), "x = y");
    EXPECT_EQ(ini.Get("sms", "listen"), std::nullopt);
    ini.Set("server", "listen", "127.0.0.1:9");
    ini.Set("server", "threads", "4");
    ini.Set("upgrade", "version", "2.0\n[evil]");
    EXPECT_EQ(ini.Text(),
              "# head\n[server]\n; note\nlisten = 127.0.0.1:9\nthreads = 4\n\n[sms]\ncommand=x = "
              "y\n\n[upgrade]\nversion = 2.0 [evil]\n");
}

}  // namespace
