/*
 * Starts the HTTPS service and stops it. RunService loads the configuration, initialises
 * libsodium, opens storage and builds every service part on its own stack, then sets up TLS,
 * limits and routes, and binds before it listens. A stopper thread waits in sigwait for the stop
 * signals that BlockStopSignals blocked and calls stop on the server. When listening ends, the
 * main thread signals and joins that thread.
 */
#include "service/server.h"

#include <pthread.h>
#include <signal.h>
#include <sodium.h>

#include <iostream>
#include <thread>

#include "service/routes.h"
#include "service/tls_setup.h"

namespace {

sigset_t StopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    return signals;
}

int Fail(const std::string& message) {
    std::cerr << "palomarix-service: " << message << "\n";
    return 1;
}

}  // namespace

void BlockStopSignals() {
    const sigset_t signals = StopSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // A client that goes away mid-reply must not end the process.
    signal(SIGPIPE, SIG_IGN);
}

int RunService(const std::string& dataDir) {
    std::string error;
    const auto config = LoadServiceConfig(dataDir, &error);
    if (!config) return Fail(error);
    // libsodium must be initialised before Passwords is built, because its constructor draws
    // random bytes and hashes.
    if (sodium_init() < 0) return Fail("cannot initialise libsodium");
    const auto storage = Storage::Open(config->DatabaseFile(), &error);
    if (!storage) return Fail(error);

    const ServiceClock clock(config->clockOffsetFile);
    Passwords passwords(config->passwords);
    VerificationCodes codes(*storage, config->codes, clock);
    LoginThrottle logins(*storage, config->logins, clock);
    SmsOutbox outbox(config->OutboxFile(), config->smsCommand, config->dataDir);
    FeedbackBox feedback(*storage, config->feedback, clock);
    UpgradeManifestSource manifest(config->IniFilePath(), config->DownloadsDir());
    // The manifest is loaded once at startup; a missing or unreadable one stops the service with
    // its error.
    if (!manifest.Load(&error)) return Fail(error);
    HelpPages help(config->helpDir);
    Downloads downloads(config->DownloadsDir());
    ServiceParts parts{*config, clock,    *storage, passwords, codes,    logins,
                       outbox,  feedback, manifest, help,      downloads};

    std::string tlsError;
    // The TLS callback writes its error into tlsError, which is read only when is_valid reports
    // that setup failed.
    httplib::SSLServer server([&](SSL_CTX& context) {
        return ConfigureServerTls(context, config->certificateFile, config->privateKeyFile,
                                  &tlsError);
    });
    if (!server.is_valid()) return Fail(tlsError);
    const int threads = config->threads;
    // The pool size comes from [server] threads, checked to 1 to 256 when the configuration is
    // read.
    server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    server.set_payload_max_length(config->maxBodyBytes);
    // Every client request comes on a new connection; a slow or idle one must not hold a
    // worker for long.
    server.set_read_timeout(5);
    server.set_write_timeout(5);
    server.set_keep_alive_timeout(2);
    InstallRoutes(server, parts);

    // Binding before the listening message means a busy or bad address gives exit status 1 before
    // anything claims to be listening.
    if (!server.bind_to_port(config->listenHost, config->listenPort)) {
        return Fail("cannot listen on " + config->listenHost + ":" +
                    std::to_string(config->listenPort));
    }
    std::cerr << "palomarix-service: listening on https://" << config->listenHost << ":"
              << config->listenPort << " (data in " << dataDir << ")" << std::endl;

    const sigset_t signals = StopSignals();
    std::thread stopper([&server, signals] {
        int received = 0;
        // sigwait can collect the signals only because they are blocked in every thread, a block
        // each thread inherits from main.
        sigwait(&signals, &received);
        server.stop();
    });
    // This blocks until stop is called or listening fails; false becomes exit status 1.
    const bool listened = server.listen_after_bind();
    // Wakes the stopper when the server ended on its own.
    pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
    std::cerr << "palomarix-service: stopped" << std::endl;
    return listened ? 0 : 1;
}
