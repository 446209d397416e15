// A client for the service tests: HTTPS to the TestService, trusting only its ca.pem.
#pragma once

#include <httplib.h>
#include <json/json.h>

#include <initializer_list>
#include <memory>
#include <string>

#include "test_service.h"

struct ServiceReply {
    int status = 0;  // 0 when the request failed
    std::string body;
    httplib::Headers headers;
    Json::Value json;  // null unless the body is a JSON object
    int Ret() const { return json.isObject() ? json["ret"].asInt() : -1; }
};

// A JSON object of string members, like every request body of the desktop program.
Json::Value JsonObject(std::initializer_list<std::pair<const char*, std::string>> members);

class ServiceClient {
  public:
    explicit ServiceClient(const TestService& service)
        : port_(service.Port()), ca_(service.CaFile()) {}

    ServiceReply Post(const std::string& path, const std::string& body) const;
    ServiceReply PostJson(const std::string& path, const Json::Value& body) const;
    ServiceReply Get(const std::string& path) const;
    ServiceReply Head(const std::string& path) const;

    // Asks for a code, expects it sent, and returns it from the outbox.
    std::string RequestCode(const TestService& service, const std::string& phone,
                            const std::string& purpose) const;
    // Registers phone with password through a fresh code; the "ret" of the registration.
    int RegisterAccount(const TestService& service, const std::string& phone,
                        const std::string& password) const;

  private:
    std::unique_ptr<httplib::SSLClient> Client() const;
    int port_;
    std::string ca_;
};
