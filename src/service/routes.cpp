/*
 * Turns each HTTP request into calls on the service parts and answers with the JSON envelope of a
 * "ret" code and optional "data". InstallRoutes makes one Handlers object, shared by the route
 * lambdas, that keeps a reference to ServiceParts; the help and download routes use their parts
 * directly. Login and SetPassword check the body's shape first, then the field values, then the
 * throttle or code, and only then touch storage or hash. Replies left without a body get the
 * envelope from FillErrorReply, and thrown exceptions become kInternalError with status 500.
 */
#include "service/routes.h"

#include <ctime>
#include <iostream>

#include "service/json_envelope.h"
#include "service/result_codes.h"

namespace {

constexpr std::size_t kMaxPhoneBytes = 64;  // longer is no phone number, whatever it holds
constexpr std::size_t kMaxCodeBytes = 16;
constexpr std::size_t kMaxAppNameBytes = 64;

// The same wait goes into "data"."retry_after" for the desktop program and into the standard
// Retry-After header, always with status 429.
void TooManyRequests(httplib::Response& response, int retryAfterSeconds) {
    Json::Value data(Json::objectValue);
    data["retry_after"] = retryAfterSeconds;
    SetEnvelope(response, kTooManyRequests, 429, data);
    response.set_header("Retry-After", std::to_string(retryAfterSeconds));
}

// The address the client reached us at, for links back to this service: the configured public
// address, else the Host header when it is a plain host[:port], else the listening address.
std::string BaseUrlFor(const httplib::Request& request, const ServiceConfig& config) {
    if (!config.publicUrl.empty()) return config.publicUrl;
    const std::string host = request.get_header_value("Host");
    // The Host header counts as plain only when it has 1 to 255 bytes, each a letter, digit, '.',
    // '-', ':', '[' or ']'; a slash, space or '@' sends the link to the listening address instead.
    bool plain = !host.empty() && host.size() <= 255;
    for (const char c : host) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             (c >= '0' && c <= '9') || c == '.' || c == '-' || c == ':' ||
                             c == '[' || c == ']';
        if (!allowed) plain = false;
    }
    if (plain) return "https://" + host;
    const bool v6 = config.listenHost.find(':') != std::string::npos;
    return "https://" + (v6 ? "[" + config.listenHost + "]" : config.listenHost) + ":" +
           std::to_string(config.listenPort);
}

class Handlers {
  public:
    // Only a reference is kept, so the parts must outlive the server; RunService keeps them on its
    // stack until listening has ended.
    explicit Handlers(ServiceParts& parts) : p_(parts) {}

    void Login(const httplib::Request& request, httplib::Response& response) {
        const auto body = ParseRequestObject(request.body);
        if (!body) return SetEnvelope(response, kMalformedRequest, 400);
        const auto phone = StringMember(*body, "mobilephone", kMaxPhoneBytes);
        const auto password = StringMember(*body, "password", kMaxPasswordBytes);
        if (!phone || !password) return SetEnvelope(response, kMalformedRequest, 400);
        if (!IsPhoneNumber(*phone)) return SetEnvelope(response, kInvalidPhone);
        const std::string& address = request.remote_addr;
        // The throttle is asked before the account lookup or any hash, so a throttled phone and
        // address pair costs no Argon2 work and gets 429 with the wait.
        if (const int wait = p_.logins.SecondsToWait(*phone, address); wait > 0) {
            return TooManyRequests(response, wait);
        }
        auto account = p_.storage.Lock().FindAccount(*phone);
        if (!account) {
            // An unknown phone still spends one full verification against the decoy hash, so the
            // reply time does not show whether the number is registered.
            p_.passwords.VerifyNothing(*password);
        }
        // An unknown phone and a wrong password both record a failure and give the same
        // kWrongPhoneOrPassword.
        if (!account || !p_.passwords.Verify(account->passwordHash, *password)) {
            p_.logins.RecordFailure(*phone, address);
            return SetEnvelope(response, kWrongPhoneOrPassword);
        }
        p_.logins.RecordSuccess(*phone, address);
        // A hash made under older limits is renewed with the password just proved; if hashing
        // fails the old hash stays and the login still succeeds.
        if (p_.passwords.NeedsRehash(account->passwordHash)) {
            if (const std::string renewed = p_.passwords.Hash(*password); !renewed.empty()) {
                p_.storage.Lock().SetPasswordHash(*phone, renewed);
            }
        }
        // Read once, so the stored login time and the reply's last_login_time are the same value.
        const auto now = p_.clock.Now();
        // Each Lock() in this method is a temporary that ends with its own statement, so nothing
        // from it is held across the Argon2 calls above.
        p_.storage.Lock().RecordLogin(account->id, address, now);
        Json::Value data(Json::objectValue);
        data["id"] = static_cast<Json::Int64>(account->id);
        data["mobilephone"] = account->phone;
        data["last_login_ip"] = address;
        data["last_login_time"] = static_cast<Json::Int64>(now);
        data["register_time"] = static_cast<Json::Int64>(account->registerTime);
        SetEnvelope(response, kOk, 200, data);
    }

    // Registration and reset share their checks; `registering` picks the rest.
    void SetPassword(const httplib::Request& request, httplib::Response& response,
                     bool registering) {
        const auto body = ParseRequestObject(request.body);
        if (!body) return SetEnvelope(response, kMalformedRequest, 400);
        const auto phone = StringMember(*body, "mobilephone", kMaxPhoneBytes);
        const auto password = StringMember(*body, "password", kMaxPasswordBytes + 1);
        const auto code = StringMember(*body, "code", kMaxCodeBytes);
        if (!phone || !password || !code) return SetEnvelope(response, kMalformedRequest, 400);
        if (!IsPhoneNumber(*phone)) return SetEnvelope(response, kInvalidPhone);
        if (password->empty() || password->size() > kMaxPasswordBytes) {
            return SetEnvelope(response, kInvalidPassword);
        }
        // The route picks the purpose, and it goes into the check with the phone and code; only
        // kAccepted goes on to the account lookup.
        const char* purpose = registering ? kPurposeRegister : kPurposeForgot;
        switch (p_.codes.Use(*phone, purpose, *code)) {
            case CodeCheck::kAccepted:
                break;
            case CodeCheck::kWrong:
                return SetEnvelope(response, kWrongCode);
            case CodeCheck::kNoValidCode:
                return SetEnvelope(response, kNoValidCode);
            case CodeCheck::kTooManyWrongTries:
                return SetEnvelope(response, kCodeTriesUsedUp);
        }
        // The existence check comes before the slow hash, so a request bound to fail costs no
        // hashing; InsertAccount and SetPasswordHash still report failure afterwards if another
        // request changed the account in between.
        const bool exists = p_.storage.Lock().FindAccount(*phone).has_value();
        if (registering && exists) return SetEnvelope(response, kPhoneAlreadyRegistered);
        if (!registering && !exists) return SetEnvelope(response, kNoSuchUser);
        const std::string hash = p_.passwords.Hash(*password);
        // Hash returns "" only when it fails, which is answered as kInternalError with status 503.
        if (hash.empty()) return SetEnvelope(response, kInternalError, 503);
        auto session = p_.storage.Lock();
        if (registering) {
            if (!session.InsertAccount(*phone, hash, p_.clock.Now())) {
                return SetEnvelope(response, kPhoneAlreadyRegistered);
            }
        } else if (!session.SetPasswordHash(*phone, hash)) {
            return SetEnvelope(response, kNoSuchUser);
        }
        SetEnvelope(response, kOk);
    }

    // The desktop program only tells a 2xx reply with a body ("sent") from anything else, so a
    // code that was not made or not handed on gets a 4xx or 5xx status.
    void SendCode(const httplib::Request& request, httplib::Response& response) {
        // The route pattern makes matches[1] either register or forgot; matches[2] is the rest of
        // the path and may be empty, which IsPhoneNumber rejects.
        const std::string purpose = request.matches[1];
        const std::string phone = request.matches[2];
        if (!IsPhoneNumber(phone)) return SetEnvelope(response, kInvalidPhone, 400);
        std::string code;
        int wait = 0;
        // Any outcome other than kIssued is answered as a rate limit with the wait that Issue
        // wrote; if Issue leaves it alone, the wait stays 0.
        if (p_.codes.Issue(phone, purpose, request.remote_addr, &code, &wait) !=
            CodeIssue::kIssued) {
            return TooManyRequests(response, wait);
        }
        std::string error;
        if (!p_.outbox.Send(phone, purpose, code, p_.clock.Now(), &error)) {
            // The log line names the phone and the error but never the code.
            std::cerr << "palomarix-service: code for " << phone << " not sent: " << error << "\n";
            return SetEnvelope(response, kSmsNotSent, 503);
        }
        SetEnvelope(response, kOk);
    }

    void Feedback(const httplib::Request& request, httplib::Response& response) {
        const auto body = ParseRequestObject(request.body);
        if (!body) return SetEnvelope(response, kMalformedRequest, 400);
        const FeedbackLimits& limits = p_.config.feedback;
        const auto content = StringMember(*body, "content", limits.maxContentBytes + 1);
        const auto contact = StringMember(*body, "contact", limits.maxContactBytes + 1);
        if (!content || !contact) return SetEnvelope(response, kMalformedRequest, 400);
        if (content->empty() || content->size() > limits.maxContentBytes || contact->empty() ||
            contact->size() > limits.maxContactBytes) {
            return SetEnvelope(response, kInvalidFeedback);
        }
        if (!p_.feedback.Store(request.remote_addr, *content, *contact)) {
            // A false from Store is answered as a rate limit with a fixed wait of 3600 seconds.
            return TooManyRequests(response, 3600);
        }
        SetEnvelope(response, kOk);
    }

    void UpgradeCheck(const httplib::Request& request, httplib::Response& response) {
        const auto body = ParseRequestObject(request.body);
        if (!body) return SetEnvelope(response, kMalformedRequest, 400);
        // app_name is optional and otherwise unused; when present it must still be a string within
        // kMaxAppNameBytes.
        if (body->isMember("app_name") && !StringMember(*body, "app_name", kMaxAppNameBytes)) {
            return SetEnvelope(response, kMalformedRequest, 400);
        }
        // The manifest is taken once, so every field of the reply comes from the same manifest.
        const UpgradeManifest manifest = p_.manifest.Current();
        Json::Value data(Json::objectValue);
        data["app_version"] = manifest.version;
        // An empty file name gives an empty download_url; otherwise the link is
        // BASE/downloads/FILE, with BASE from BaseUrlFor.
        data["download_url"] = manifest.file.empty()
                                   ? ""
                                   : BaseUrlFor(request, p_.config) + "/downloads/" + manifest.file;
        data["force_upgrade"] = manifest.force;
        data["sha256"] = manifest.sha256;
        data["size"] = static_cast<Json::UInt64>(manifest.size);
        SetEnvelope(response, kOk, 200, data);
    }

  private:
    ServiceParts& p_;
};

// Fills the body of a reply that has none (no such path, body too large, ...) with the
// envelope.
httplib::Server::HandlerResponse FillErrorReply(const httplib::Request&,
                                                httplib::Response& response) {
    // A handler that already wrote a body keeps it, and Unhandled leaves that reply untouched.
    if (!response.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
    // The status is kept and only "ret" is chosen: 404 or 405 give kUnknownRequest, 413 gives
    // kBodyTooLarge, 500 and above give kInternalError, and any other status, such as 400, gives
    // kMalformedRequest.
    int ret = kMalformedRequest;
    if (response.status == 404 || response.status == 405) ret = kUnknownRequest;
    if (response.status == 413) ret = kBodyTooLarge;
    if (response.status >= 500) ret = kInternalError;
    SetEnvelope(response, ret, response.status);
    return httplib::Server::HandlerResponse::Handled;
}

void LogRequest(const httplib::Request& request, const httplib::Response& response) {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    // gmtime_r is the reentrant form, needed because handlers run and log on many threads at once.
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    // The path only: bodies hold passwords and codes, which never reach the log.
    std::cerr << stamp << " " << request.remote_addr << " " << request.method << " " << request.path
              << " " << response.status << "\n";
}

}  // namespace

bool IsPhoneNumber(const std::string& phone) {
    // Exactly 11 bytes, each '0' to '9', so a number with '+', spaces or dashes fails.
    if (phone.size() != 11) return false;
    for (const char c : phone) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

void InstallRoutes(httplib::Server& server, ServiceParts& parts) {
    // A shared_ptr lets each route lambda keep the one Handlers object alive for as long as the
    // server holds the routes.
    auto handlers = std::make_shared<Handlers>(parts);
    server.Post("/v1/login", [handlers](const httplib::Request& q, httplib::Response& r) {
        handlers->Login(q, r);
    });
    server.Post("/v1/register", [handlers](const httplib::Request& q, httplib::Response& r) {
        handlers->SetPassword(q, r, true);
    });
    server.Post("/v1/forgot", [handlers](const httplib::Request& q, httplib::Response& r) {
        handlers->SetPassword(q, r, false);
    });
    // The pattern admits only register or forgot as the purpose, so any other path here matches no
    // route and gets the kUnknownRequest envelope from FillErrorReply.
    server.Get(
        R"(/v1/smsnotify/(register|forgot)/([^/]*))",
        [handlers](const httplib::Request& q, httplib::Response& r) { handlers->SendCode(q, r); });
    server.Post("/v1/feedback", [handlers](const httplib::Request& q, httplib::Response& r) {
        handlers->Feedback(q, r);
    });
    server.Post("/v1/upgrade_check", [handlers](const httplib::Request& q, httplib::Response& r) {
        handlers->UpgradeCheck(q, r);
    });
    HelpPages& help = parts.help;
    // Both /help and /help/NAME match, where NAME is lowercase letters only; without the group,
    // Serve gets "".
    server.Get(R"(/help(?:/([a-z]*))?)", [&help](const httplib::Request& q, httplib::Response& r) {
        const std::string name = q.matches.size() > 1 ? std::string(q.matches[1]) : "";
        // When Serve finds no page the handler writes the 404 envelope itself, so FillErrorReply
        // sees a body and leaves it.
        if (!help.Serve(name, r)) SetEnvelope(r, kUnknownRequest, 404);
    });
    Downloads& downloads = parts.downloads;
    server.Get(R"(/downloads/([^/]+))",
               [&downloads](const httplib::Request& q, httplib::Response& r) {
                   // Only a single path segment is captured, so NAME never contains '/'; an
                   // unknown name gets the 404 envelope here.
                   if (!downloads.Serve(q.matches[1], r)) SetEnvelope(r, kUnknownRequest, 404);
               });
    server.set_error_handler(httplib::Server::HandlerWithResponse(FillErrorReply));
    server.set_exception_handler(
        [](const httplib::Request&, httplib::Response& response, std::exception_ptr error) {
            try {
                // The message goes only to stderr; the client sees kInternalError with status 500
                // in every case.
                if (error) std::rethrow_exception(error);
            } catch (const std::exception& e) {
                std::cerr << "palomarix-service: internal error: " << e.what() << "\n";
            } catch (...) {
                std::cerr << "palomarix-service: internal error\n";
            }
            SetEnvelope(response, kInternalError, 500);
        });
    // Requests are logged only when log-requests is 1 in the configuration.
    if (parts.config.logRequests) server.set_logger(LogRequest);
}
