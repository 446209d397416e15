// A client for the service tests: HTTPS to the TestService, trusting only its ca.pem.
#pragma once

#include <httplib.h>
#include <json/json.h>

#include <memory>
#include <string>

#include "test_service.h"

struct ServiceReply {
    int status = 0;  // 0 when the request failed
    std::string body;
    Json::Value json;  // null unless the body is a JSON object
    int Ret() const { return json.isObject() ? json["ret"].asInt() : -1; }
};

class ServiceClient {
  public:
    explicit ServiceClient(const TestService& service)
        : port_(service.Port()), ca_(service.CaFile()) {}

    ServiceReply Post(const std::string& path, const std::string& body) const;
    ServiceReply PostJson(const std::string& path, const Json::Value& body) const;
    ServiceReply Get(const std::string& path) const;
    ServiceReply Head(const std::string& path) const;

  private:
    std::unique_ptr<httplib::SSLClient> Client() const;
    int port_;
    std::string ca_;
};
