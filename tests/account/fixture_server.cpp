#include "fixture_server.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

FixtureServer::FixtureServer(const std::string& certificateFile, const std::string& keyFile)
    : server_(std::make_unique<httplib::SSLServer>(certificateFile.c_str(), keyFile.c_str())),
      secure_(true) {
    // SSLServer reports bad certificate or key files only through is_valid, so the constructor
    // throws here.
    if (!server_->is_valid()) throw std::runtime_error("fixture server: bad certificate or key");
}

FixtureServer::FixtureServer() : server_(std::make_unique<httplib::Server>()), secure_(false) {}

FixtureServer::~FixtureServer() {
    // The server is stopped before the join, because listen_after_bind only returns once the
    // server stops. If Start never ran, the thread is not joinable and no join happens.
    server_->stop();
    if (thread_.joinable()) thread_.join();
}

void FixtureServer::Start() {
    // The port is known only after this call, so BaseUrl is meaningful only after Start.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("fixture server: no port");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
}

std::string FixtureServer::BaseUrl() const {
    return std::string(secure_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

int UnusedLocalPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // sin_port stays 0 from the value-initialisation, so bind picks a free port and getsockname
    // reports it.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("no free port");
    }
    const int port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}
