#include "test_service.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <httplib.h>
#include <json/json.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "service/file_util.h"
#include "service/ini_file.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto kStartTimeLimit = std::chrono::seconds(20);
constexpr auto kStopTimeLimit = std::chrono::seconds(20);

// A port nobody listens on now. The kernel hands out ports from a range it walks through, so
// the port stays free until the service binds it a moment later.
int FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
        port = ntohs(address.sin_port);
    }
    close(fd);
    return port;
}

// Runs the service binary with `args`, its output appended to `logFile`; -1 when it cannot.
pid_t Spawn(const std::vector<std::string>& args, const std::string& logFile) {
    std::vector<char*> argv;
    std::string binary = PALOMARIX_SERVICE_BINARY;
    argv.push_back(binary.data());
    std::vector<std::string> copies = args;
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logFile.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    // The test program may block signals (a sanitizer, gtest); the service starts clean.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    const int result =
        posix_spawn(&pid, binary.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return result == 0 ? pid : -1;
}

bool EditIni(const std::string& path, const std::vector<TestService::Setting>& settings) {
    std::string error;
    auto ini = IniFile::Load(path, &error);
    if (!ini) {
        std::cerr << "TestService: " << error << "\n";
        return false;
    }
    for (const auto& s : settings) ini->Set(s.section, s.key, s.value);
    if (!ini->Save(path, &error)) {
        std::cerr << "TestService: " << error << "\n";
        return false;
    }
    return true;
}

}  // namespace

std::unique_ptr<TestService> TestService::Start() {
    return Start({});
}

std::unique_ptr<TestService> TestService::Start(const std::vector<Setting>& settings) {
    // A client writing to a connection the service has closed gets an error, not the end of the
    // test program.
    signal(SIGPIPE, SIG_IGN);
    std::unique_ptr<TestService> service(new TestService());
    std::string root = (fs::temp_directory_path() / "palomarix-service-XXXXXX").string();
    if (!mkdtemp(root.data())) {
        std::cerr << "TestService: cannot make a temporary folder\n";
        return nullptr;
    }
    service->root_ = root;
    const pid_t init = Spawn({"init", service->DataDir()}, service->LogFile());
    int status = 0;
    if (init < 0 || waitpid(init, &status, 0) != init || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        std::cerr << "TestService: init failed:\n" << service->Log();
        return nullptr;
    }
    service->port_ = FreePort();
    std::vector<Setting> all = {
        {"server", "listen", "127.0.0.1:" + std::to_string(service->port_)},
        {"server", "clock-offset-file", "clock-offset"},
    };
    all.insert(all.end(), settings.begin(), settings.end());
    std::string error;
    if (service->port_ == 0 || !EditIni(service->DataDir() + "/service.ini", all) ||
        !WriteFileAtomically(service->DataDir() + "/clock-offset", "0\n", 0644, &error)) {
        std::cerr << "TestService: cannot configure the service " << error << "\n";
        return nullptr;
    }
    if (!service->Launch()) return nullptr;
    return service;
}

TestService::~TestService() {
    Stop();
    std::error_code ignored;
    if (!root_.empty()) fs::remove_all(root_, ignored);
}

std::string TestService::BaseUrl() const {
    return "https://127.0.0.1:" + std::to_string(port_);
}
std::string TestService::CaFile() const {
    return DataDir() + "/ca.pem";
}
std::string TestService::DataDir() const {
    return root_ + "/data";
}
std::string TestService::LogFile() const {
    return root_ + "/service.log";
}

std::string TestService::Log() const {
    std::ifstream in(LogFile(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string TestService::LastCode(const std::string& phone, const std::string& purpose) const {
    std::ifstream in(DataDir() + "/sms-outbox.jsonl");
    std::string line;
    std::string code;
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    while (std::getline(in, line)) {
        Json::Value entry;
        if (!reader->parse(line.data(), line.data() + line.size(), &entry, nullptr) ||
            !entry.isObject()) {
            continue;
        }
        if (entry["phone"].asString() == phone && entry["purpose"].asString() == purpose) {
            code = entry["code"].asString();
        }
    }
    return code;
}

void TestService::AdvanceClock(long seconds) {
    const std::string path = DataDir() + "/clock-offset";
    std::string text;
    std::string error;
    long offset = 0;
    if (ReadWholeFile(path, 64, &text, &error)) offset = std::stol(text);
    if (!WriteFileAtomically(path, std::to_string(offset + seconds) + "\n", 0644, &error)) {
        std::cerr << "TestService: " << error << "\n";
    }
}

void TestService::PublishInstaller(const std::string& file, const std::string& version,
                                   bool force) {
    const std::string name = fs::path(file).filename().string();
    const std::string target = DataDir() + "/downloads/" + name;
    std::error_code copyError;
    fs::copy_file(file, target, fs::copy_options::overwrite_existing, copyError);
    std::string error;
    const std::string sha256 = Sha256OfFile(target, &error);
    if (copyError || sha256.empty()) {
        std::cerr << "TestService: cannot publish " << file << ": " << copyError.message() << error
                  << "\n";
        return;
    }
    EditIni(DataDir() + "/service.ini", {{"upgrade", "version", version},
                                         {"upgrade", "file", name},
                                         {"upgrade", "force", force ? "1" : "0"},
                                         {"upgrade", "size", std::to_string(fs::file_size(target))},
                                         {"upgrade", "sha256", sha256}});
}

void TestService::Configure(const Setting& setting) {
    EditIni(DataDir() + "/service.ini", {setting});
}

bool TestService::Restart() {
    Stop();
    return Launch();
}

void TestService::Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    const auto deadline = Clock::now() + kStopTimeLimit;
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) break;
        if (Clock::now() > deadline) {
            std::cerr << "TestService: the service did not stop on SIGTERM; killing it\n";
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    lastExitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    pid_ = -1;
}

bool TestService::Launch() {
    pid_ = Spawn({"run", DataDir()}, LogFile());
    if (pid_ < 0) {
        std::cerr << "TestService: cannot start " << PALOMARIX_SERVICE_BINARY << "\n";
        return false;
    }
    lastExitStatus_ = -1;
    if (!WaitUntilAnswering()) {
        Stop();
        std::cerr << "TestService: the service did not answer; its log:\n" << Log();
        return false;
    }
    return true;
}

bool TestService::WaitUntilAnswering() {
    const auto deadline = Clock::now() + kStartTimeLimit;
    while (Clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            lastExitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return false;
        }
        httplib::SSLClient client("127.0.0.1", port_);
        client.set_ca_cert_path(CaFile().c_str());
        client.enable_server_certificate_verification(true);
        client.set_connection_timeout(1);
        if (const auto reply = client.Get("/help"); reply && reply->status == 200) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}
