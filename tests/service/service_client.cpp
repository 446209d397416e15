#include "service_client.h"

namespace {

ServiceReply ToReply(const httplib::Result& result) {
    ServiceReply reply;
    // No connection, a failed handshake or a timeout leaves status 0, an empty body and null json,
    // so Ret gives -1.
    if (!result) return reply;
    reply.status = result->status;
    reply.body = result->body;
    reply.headers = result->headers;
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value parsed;
    // Parse errors are not collected. A body that fails to parse, or that parses to anything but
    // an object, leaves json null.
    if (reader->parse(reply.body.data(), reply.body.data() + reply.body.size(), &parsed, nullptr) &&
        parsed.isObject()) {
        reply.json = parsed;
    }
    return reply;
}

}  // namespace

Json::Value JsonObject(std::initializer_list<std::pair<const char*, std::string>> members) {
    Json::Value object(Json::objectValue);
    // For a repeated key, the later value replaces the earlier one.
    for (const auto& [key, value] : members) object[key] = value;
    return object;
}

std::unique_ptr<httplib::SSLClient> ServiceClient::Client() const {
    auto client = std::make_unique<httplib::SSLClient>("127.0.0.1", port_);
    client->set_ca_cert_path(ca_.c_str());
    client->enable_server_certificate_verification(true);
    // Reads time out after 20 seconds.
    client->set_read_timeout(20);
    // Every request on a new connection, as the desktop program makes them.
    client->set_keep_alive(false);
    return client;
}

ServiceReply ServiceClient::Post(const std::string& path, const std::string& body) const {
    return ToReply(Client()->Post(path.c_str(), body, "application/json;charset=UTF-8"));
}

ServiceReply ServiceClient::PostJson(const std::string& path, const Json::Value& body) const {
    // The default builder indents with tabs, so PostJson sends a multi-line body.
    Json::StreamWriterBuilder writer;
    return Post(path, Json::writeString(writer, body));
}

ServiceReply ServiceClient::Get(const std::string& path) const {
    return ToReply(Client()->Get(path.c_str()));
}

ServiceReply ServiceClient::Head(const std::string& path) const {
    return ToReply(Client()->Head(path.c_str()));
}

std::string ServiceClient::RequestCode(const TestService& service, const std::string& phone,
                                       const std::string& purpose) const {
    const ServiceReply reply = Get("/v1/smsnotify/" + purpose + "/" + phone);
    // Gives "" when the code was not sent. RegisterAccount then posts that empty code, and the
    // service decides the outcome.
    if (reply.status != 200 || reply.Ret() != 0) return "";
    return service.LastCode(phone, purpose);
}

int ServiceClient::RegisterAccount(const TestService& service, const std::string& phone,
                                   const std::string& password) const {
    const std::string code = RequestCode(service, phone, "register");
    return PostJson("/v1/register",
                    JsonObject({{"mobilephone", phone}, {"password", password}, {"code", code}}))
        .Ret();
}
