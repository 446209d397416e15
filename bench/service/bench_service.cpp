// palomarix-bench-service: loads the real account service over HTTPS on loopback, each request
// on a new connection as the desktop program makes them, and compares it with its floors.
//
// Usage: palomarix-bench-service [SECONDS_PER_PHASE] [CLIENTS]   (defaults 2 and 50)
//
// Phases: a mix of logins, code requests, feedback and upgrade checks; logins only; upgrade
// checks only. Floors, measured in the same run: Argon2id verifications with the service's
// limits on all cores, and bare TLS handshakes against the service's certificate. Goals:
// logins >= 0.8 x the verification floor, upgrade checks >= 0.5 x the handshake floor, and in
// the mix no error and p99 under one second.
#include <httplib.h>
#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "service/service_config.h"
#include "test_service.h"
#include "tls_floor.h"

namespace {

using Clock = std::chrono::steady_clock;

enum class Op { kLogin, kCode, kFeedback, kUpgrade };
const char* const kOpNames[] = {"login", "code request", "feedback", "upgrade check"};
constexpr int kAccounts = 8;

// Eight fixed numbers, for example 13800001000 for account 0. Logins pick one by client number, so
// many clients share an account.
std::string PhoneOf(int account) {
    return "1380000" + std::to_string(1000 + account);
}

struct Sample {
    Op op;
    double seconds;
};

struct PhaseResult {
    std::vector<Sample> samples;
    std::map<std::string, long> errors;  // kind -> count
    double elapsed = 0;
};

class Load {
  public:
    // Keeps only the port and CA file path, so each Send can make a new client and connection from
    // them.
    explicit Load(const TestService& service) : port_(service.Port()), ca_(service.CaFile()) {}

    // One request on a new connection; "" when it succeeded, else the kind of error.
    std::string Send(Op op, int client, long round) const {
        httplib::SSLClient http("127.0.0.1", port_);
        http.set_ca_cert_path(ca_.c_str());
        http.enable_server_certificate_verification(true);
        // Without keep-alive every request pays for its own TLS handshake.
        http.set_keep_alive(false);
        http.set_read_timeout(30);
        const char* json = "application/json;charset=UTF-8";
        const auto send = [&]() -> httplib::Result {
            switch (op) {
                case Op::kLogin:
                    return http.Post("/v1/login?timestamp=1",
                                     "{\"mobilephone\":\"" + PhoneOf(client % kAccounts) +
                                         "\",\"password\":\"bench password\"}",
                                     json);
                case Op::kCode: {
                    // A new number each time: the one-a-minute rule is per number.
                    char phone[32];
                    // 15, then three digits of the client number, then six of the round. Client 7
                    // in round 42 gets 15007000042. Numbers repeat for a client only when its
                    // round passes a million.
                    std::snprintf(phone, sizeof phone, "15%03d%06ld", client % 1000,
                                  round % 1000000);
                    return http.Get((std::string("/v1/smsnotify/register/") + phone).c_str());
                }
                case Op::kFeedback:
                    return http.Post(
                        "/v1/feedback",
                        "{\n   \"contact\" : \"bench\",\n   \"content\" : \"加载测试\"\n}\n", json);
                case Op::kUpgrade:
                    break;
            }
            // The upgrade check falls through the switch to here, which also keeps every path of
            // the lambda returning a result.
            return http.Post("/v1/upgrade_check?timestamp=1", "{\"app_name\":\"Palomarix\"}", json);
        };
        const httplib::Result reply = send();
        if (!reply) return "transport: " + httplib::to_string(reply.error());
        if (reply->status != 200) return "HTTP " + std::to_string(reply->status);
        // A reply counts as success only with status 200 and a body holding the exact text "ret":0
        // with no spaces. Otherwise the whole body becomes part of the error kind.
        if (reply->body.find("\"ret\":0") == std::string::npos) return "ret: " + reply->body;
        return "";
    }

    PhaseResult Run(const std::vector<Op>& mix, int clients, double seconds) const {
        PhaseResult result;
        std::mutex mutex;
        const auto start = Clock::now();
        const auto deadline = start + std::chrono::duration<double>(seconds);
        std::vector<std::thread> threads;
        for (int c = 0; c < clients; ++c) {
            // Each client keeps its own samples and error counts and merges them under the mutex
            // once at the end, so no lock is taken per request.
            threads.emplace_back([&, c] {
                std::vector<Sample> samples;
                std::map<std::string, long> errors;
                // A request started just before the deadline is still completed and counted, which
                // is why elapsed time is read after the joins.
                for (long round = 0; Clock::now() < deadline; ++round) {
                    // Offsetting by the client number staggers the mix. With four ops, client 1
                    // starts on a code request and client 2 on feedback.
                    const Op op = mix[static_cast<std::size_t>(c + round) % mix.size()];
                    const auto begin = Clock::now();
                    const std::string error = Send(op, c, round);
                    const double took = std::chrono::duration<double>(Clock::now() - begin).count();
                    if (error.empty()) {
                        samples.push_back({op, took});
                    } else {
                        ++errors[std::string(kOpNames[static_cast<int>(op)]) + ": " + error];
                    }
                }
                std::lock_guard<std::mutex> lock(mutex);
                result.samples.insert(result.samples.end(), samples.begin(), samples.end());
                for (const auto& [kind, count] : errors) result.errors[kind] += count;
            });
        }
        for (auto& thread : threads) thread.join();
        result.elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        return result;
    }

  private:
    int port_;
    std::string ca_;
};

// Takes the values by copy so sorting leaves the caller's vector alone. The index rounds down:
// with 100 values, p 0.99 gives index 98.
double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1));
    return values[index];
}

// Prints one line per operation and a total; returns the rate of `focus` (or of all).
double Report(const char* phase, const PhaseResult& result, int clients) {
    std::printf("\n%s (%d clients, %.1f s):\n", phase, clients, result.elapsed);
    std::vector<double> all;
    for (int op = 0; op < 4; ++op) {
        std::vector<double> times;
        for (const Sample& s : result.samples) {
            if (static_cast<int>(s.op) == op) times.push_back(s.seconds);
        }
        if (times.empty()) continue;
        all.insert(all.end(), times.begin(), times.end());
        std::printf("  %-14s %8.1f req/s   p50 %7.1f ms   p99 %7.1f ms\n", kOpNames[op],
                    static_cast<double>(times.size()) / result.elapsed,
                    Percentile(times, 0.5) * 1000, Percentile(times, 0.99) * 1000);
    }
    std::printf("  %-14s %8.1f req/s   p50 %7.1f ms   p99 %7.1f ms\n", "all",
                static_cast<double>(all.size()) / result.elapsed, Percentile(all, 0.5) * 1000,
                Percentile(all, 0.99) * 1000);
    long errors = 0;
    for (const auto& [kind, count] : result.errors) {
        // Error kinds are cut at 60 characters, since some include a whole reply body.
        std::printf("  error %-60.60s x %ld\n", kind.c_str(), count);
        errors += count;
    }
    if (errors == 0) std::printf("  no errors\n");
    return static_cast<double>(all.size()) / result.elapsed;
}

double ArgonVerifyFloor(const PasswordLimits& limits, double seconds) {
    char hash[crypto_pwhash_STRBYTES];
    const std::string password = "bench password";
    // One hash made with the service's own Argon2id passes and memory. Each verification then
    // costs what a login check costs the service.
    if (crypto_pwhash_str_alg(hash, password.data(), password.size(), limits.argon2Passes,
                              limits.argon2MemoryBytes, crypto_pwhash_ALG_ARGON2ID13) != 0) {
        return 0;
    }
    // One verifying thread per core, or one when the core count is unknown. Only verifications
    // that succeed are counted.
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::atomic<long> done{0};
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::duration<double>(seconds);
    std::vector<std::thread> workers;
    for (unsigned i = 0; i < threads; ++i) {
        workers.emplace_back([&] {
            while (Clock::now() < deadline) {
                if (crypto_pwhash_str_verify(hash, password.data(), password.size()) == 0) ++done;
            }
        });
    }
    for (auto& worker : workers) worker.join();
    return static_cast<double>(done) / std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    // A phase lasts at least half a second. The client count is held between 1 and 1000.
    const double seconds = argc > 1 ? std::max(0.5, std::atof(argv[1])) : 2.0;
    const int clients = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, 1000) : 50;
    if (sodium_init() < 0) return 1;
    signal(SIGPIPE, SIG_IGN);  // a connection the service closed is counted, not fatal

    // The limits that would get in a load test's way are raised; the password and TLS costs,
    // which the figures are about, stay at their defaults.
    const std::vector<TestService::Setting> settings = {
        {"server", "log-requests", "0"},
        {"codes", "interval-seconds", "0"},
        {"codes", "per-phone-per-day", "1000000"},
        {"codes", "per-address-per-hour", "1000000"},
        {"feedback", "per-address-per-hour", "1000000"},
    };
    auto service = TestService::Start(settings);
    if (!service) return 1;
    std::string error;
    const auto config = LoadServiceConfig(service->DataDir(), &error);
    if (!config) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::printf("palomarix-service on 127.0.0.1:%d, %d worker threads, %u cores\n", service->Port(),
                config->threads, std::thread::hardware_concurrency());
    std::printf("Argon2id: %llu passes, %zu KiB; TLS: P-256 certificate, TLS 1.2+\n",
                config->passwords.argon2Passes, config->passwords.argon2MemoryBytes / 1024);
    std::printf(
        "limits raised for the load: codes interval 0 s, 10^6 per phone a day and per "
        "address an hour; feedback 10^6 per address an hour; request log off\n");

    const Load load(*service);
    // Each account gets its code from a register request. Its password is then set through
    // /v1/register, using the code the test service reports.
    for (int account = 0; account < kAccounts; ++account) {
        const std::string phone = PhoneOf(account);
        // A code request on the same throwaway number each time. It does not depend on `phone`.
        load.Send(Op::kCode, 0, 0);  // warms the service up
        httplib::SSLClient http("127.0.0.1", service->Port());
        http.set_ca_cert_path(service->CaFile().c_str());
        http.enable_server_certificate_verification(true);
        http.Get(("/v1/smsnotify/register/" + phone).c_str());
        const auto reply = http.Post("/v1/register",
                                     "{\"mobilephone\":\"" + phone +
                                         "\",\"password\":\"bench password\",\"code\":\"" +
                                         service->LastCode(phone, "register") + "\"}",
                                     "application/json");
        // The phases cannot log in without these accounts, so failing to register any of them ends
        // the run and prints the service's log.
        if (!reply || reply->body.find("\"ret\":0") == std::string::npos) {
            std::fprintf(stderr, "cannot register the bench accounts\n%s", service->Log().c_str());
            return 1;
        }
    }

    const PhaseResult mixed =
        load.Run({Op::kLogin, Op::kCode, Op::kFeedback, Op::kUpgrade}, clients, seconds);
    Report("mixed", mixed, clients);
    const double logins = Report("logins only", load.Run({Op::kLogin}, clients, seconds), clients);
    const double upgrades =
        Report("upgrade checks only", load.Run({Op::kUpgrade}, clients, seconds), clients);
    // The service is stopped before the floors run so they do not compete with it for the cores.
    service->Stop();

    const double argon = ArgonVerifyFloor(config->passwords, seconds);
    // Handshakes use the service's certificate, key and worker thread count and the same number of
    // clients, so the comparison with upgrade checks matches the load.
    const HandshakeFloor tls =
        MeasureHandshakeFloor(config->certificateFile, config->privateKeyFile, service->CaFile(),
                              config->threads, clients, seconds);
    std::printf("\nfloors:\n  bare Argon2id verifications, all cores   %8.1f /s\n", argon);
    std::printf("  bare TLS handshakes, same certificate     %8.1f /s (%ld failed)\n",
                tls.perSecond, tls.failures);

    double mixedP99 = 0;
    {
        std::vector<double> all;
        for (const Sample& s : mixed.samples) all.push_back(s.seconds);
        // p99 of every successful request in the mixed phase, whatever its operation.
        mixedP99 = Percentile(all, 0.99);
    }
    long mixedErrors = 0;
    for (const auto& entry : mixed.errors) mixedErrors += entry.second;
    std::printf("\ngoals:\n");
    std::printf("  logins / verification floor      %5.2f (goal >= 0.80)\n", logins / argon);
    std::printf("  upgrade checks / handshake floor %5.2f (goal >= 0.50)\n",
                upgrades / tls.perSecond);
    std::printf("  mixed: %ld errors, p99 %.0f ms (goal: none, < 1000 ms)\n", mixedErrors,
                mixedP99 * 1000);
    return 0;
}
