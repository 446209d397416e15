// A small HTTPS (or plain HTTP) server on 127.0.0.1 for the replies the real service never sends.
// Handlers are added before Start; they run on the server's own threads.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

class FixtureServer {
  public:
    // HTTPS with the given certificate and key files.
    FixtureServer(const std::string& certificateFile, const std::string& keyFile);
    // Plain HTTP.
    FixtureServer();
    ~FixtureServer();

    httplib::Server& Routes() { return *server_; }
    // Listens on a free port of 127.0.0.1 and serves on a thread until destroyed.
    void Start();
    // "https://127.0.0.1:PORT" or "http://127.0.0.1:PORT".
    std::string BaseUrl() const;

  private:
    std::unique_ptr<httplib::Server> server_;
    bool secure_;
    int port_ = 0;
    std::thread thread_;
};

// A port of 127.0.0.1 that nothing listens on (bound and released just now).
int UnusedLocalPort();
