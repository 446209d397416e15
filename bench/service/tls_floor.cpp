/*
 * Measures how many full TLS handshakes per second a bare OpenSSL server on loopback completes.
 * Both contexts are configured before any thread starts; `serverThreads` threads then accept and
 * handshake on one shared listener. Meanwhile `clients` threads open fresh connections until a
 * shared deadline and count results in shared atomics. Workers are joined before the server
 * threads are told to stop, so no client is left waiting on a server that has gone.
 */
#include "tls_floor.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "service/tls_setup.h"

namespace {

using Clock = std::chrono::steady_clock;

// Handles one connection at a time. `stop` is read only between accepts, so a thread blocked in
// accept gets out once the listener is shut down and its accept fails.
void ServeHandshakes(SSL_CTX* context, int listener, const std::atomic<bool>& stop) {
    while (!stop) {
        const int fd = accept(listener, nullptr, nullptr);
        if (fd < 0) continue;
        SSL* ssl = SSL_new(context);
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) == 1) SSL_shutdown(ssl);
        SSL_free(ssl);
        close(fd);
    }
}

bool OneHandshake(SSL_CTX* context, const sockaddr_in& address) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    bool ok = false;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        SSL* ssl = SSL_new(context);
        SSL_set_fd(ssl, fd);
        // The certificate is checked against the address 127.0.0.1. A certificate without that IP
        // fails every handshake, which only raises the failure count.
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), "127.0.0.1");
        ok = SSL_connect(ssl) == 1 && SSL_get_verify_result(ssl) == X509_V_OK;
        if (ok) SSL_shutdown(ssl);
        SSL_free(ssl);
    }
    close(fd);
    return ok;
}

}  // namespace

HandshakeFloor MeasureHandshakeFloor(const std::string& certificateFile,
                                     const std::string& privateKeyFile, const std::string& caFile,
                                     int serverThreads, int clients, double seconds) {
    HandshakeFloor floor;
    SSL_CTX* server = SSL_CTX_new(TLS_server_method());
    SSL_CTX* client = SSL_CTX_new(TLS_client_method());
    std::string error;
    if (!server || !client ||
        !ConfigureServerTls(*server, certificateFile, privateKeyFile, &error) ||
        SSL_CTX_load_verify_locations(client, caFile.c_str(), nullptr) != 1) {
        SSL_CTX_free(server);
        SSL_CTX_free(client);
        // -1 tells a setup failure apart from a finished run, whose failure count is zero or more.
        floor.failures = -1;
        return floor;
    }
    SSL_CTX_set_verify(client, SSL_VERIFY_PEER, nullptr);

    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port stays 0, so bind takes any free port. getsockname writes that port back into
    // `address`, which every client then connects to.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
    listen(listener, 128);

    std::atomic<bool> stopServer{false};
    std::vector<std::thread> servers;
    for (int i = 0; i < serverThreads; ++i) {
        servers.emplace_back(ServeHandshakes, server, listener, std::cref(stopServer));
    }
    std::atomic<long> done{0};
    std::atomic<long> failed{0};
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::duration<double>(seconds);
    std::vector<std::thread> workers;
    for (int i = 0; i < clients; ++i) {
        workers.emplace_back([&] {
            while (Clock::now() < deadline) {
                if (OneHandshake(client, address)) {
                    ++done;
                } else {
                    ++failed;
                }
            }
        });
    }
    for (auto& worker : workers) worker.join();
    // Measured after the joins, so handshakes still in flight at the deadline count both in `done`
    // and in the time. For example, 2000 done in 2.05 s give about 976 per second.
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    stopServer = true;
    shutdown(listener, SHUT_RDWR);
    for (auto& thread : servers) thread.join();
    close(listener);
    SSL_CTX_free(server);
    SSL_CTX_free(client);
    floor.perSecond = static_cast<double>(done) / elapsed;
    floor.failures = failed;
    return floor;
}
