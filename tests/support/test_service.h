// Runs the real palomarix-service for a test program: a fresh data folder (certificates
// included) in a temporary folder, a free port on 127.0.0.1, and helpers to read the SMS
// outbox, move the service's clock and publish an installer.
//
// Clients trust CaFile() explicitly; TLS verification stays on.
// Threads: the test's thread.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

class TestService {
  public:
    // One service.ini key to set before the first start: section, key, value.
    struct Setting {
        std::string section;
        std::string key;
        std::string value;
    };

    // Makes a fresh data folder (init) in a temporary folder, picks a free port on 127.0.0.1,
    // starts the palomarix-service binary and waits until it answers. nullptr (with the
    // reason on standard error) when it does not come up.
    static std::unique_ptr<TestService> Start();
    static std::unique_ptr<TestService> Start(const std::vector<Setting>& settings);
    ~TestService();  // stops it (SIGTERM, waits) and removes the folder

    std::string BaseUrl() const;  // "https://127.0.0.1:PORT"
    std::string CaFile() const;   // the ca.pem to trust
    std::string DataDir() const;
    int Port() const { return port_; }
    std::string LogFile() const;  // the service's standard output and error
    std::string Log() const;

    // Newest code from the SMS outbox for phone and purpose ("register" or "forgot"); "" if none.
    std::string LastCode(const std::string& phone, const std::string& purpose) const;
    // Moves the service's clock forward (or back, when negative) by `seconds`.
    void AdvanceClock(long seconds);
    // Copies the file into downloads/ and sets the upgrade manifest: version, force flag, its
    // size and sha256. The running service picks it up.
    void PublishInstaller(const std::string& file, const std::string& version, bool force);
    // Sets one service.ini key; takes effect at the next Restart (the [upgrade] ones at once).
    void Configure(const Setting& setting);

    // Restart stops the service and starts it again on the same port with the same data;
    // false when it does not come back.
    bool Restart();
    void Stop();
    // The exit status of the last stop: 0 for a clean one; -1 while running or when killed.
    int LastExitStatus() const { return lastExitStatus_; }
    bool Running() const { return pid_ > 0; }

  private:
    TestService() = default;
    bool Launch();
    bool WaitUntilAnswering();

    std::string root_;  // the temporary folder: data/ and service.log
    int port_ = 0;
    pid_t pid_ = -1;
    int lastExitStatus_ = -1;
};

// The same class for callers that name it in a namespace.
namespace palomarix::testing {
using ::TestService;
}
