/*
 * Builds reply bodies with jsoncpp and reads request bodies with it. Replies are compact objects
 * with "ret" and an optional "data"; requests must be a strict, shallow JSON object, and string
 * members are taken with a byte limit.
 */
#include "service/json_envelope.h"

#include <memory>
#include <sstream>

void SetEnvelope(httplib::Response& response, int ret, int status, const Json::Value& data) {
    Json::Value reply(Json::objectValue);
    reply["ret"] = ret;
    if (!data.isNull()) reply["data"] = data;
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    writer["emitUTF8"] = true;
    response.status = status;
    response.set_content(Json::writeString(writer, reply), "application/json; charset=utf-8");
}

std::optional<Json::Value> ParseRequestObject(const std::string& body) {
    Json::CharReaderBuilder builder;
    // jsoncpp's strict mode rejects comments, trailing text after the value and non-object roots,
    // among other relaxations. The stack limit is set after it, so it replaces strict mode's own
    // limit.
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    builder["stackLimit"] = 16;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    try {
        if (!reader->parse(body.data(), body.data() + body.size(), &root, &errors)) {
            return std::nullopt;
        }
    } catch (const Json::Exception&) {
        return std::nullopt;  // nested deeper than the stack limit
    }
    if (!root.isObject()) return std::nullopt;
    return root;
}

std::optional<std::string> StringMember(const Json::Value& object, const char* key,
                                        std::size_t maxBytes) {
    // The key is looked up by pointer and length through find, which returns null when the member
    // is absent.
    const Json::Value* member = object.find(key, key + std::char_traits<char>::length(key));
    if (!member || !member->isString()) return std::nullopt;
    const char* begin = nullptr;
    const char* end = nullptr;
    member->getString(&begin, &end);
    // The limit counts bytes, not characters, and getString yields the whole string including any
    // embedded NUL bytes.
    const auto size = static_cast<std::size_t>(end - begin);
    if (size > maxBytes) return std::nullopt;
    return std::string(begin, size);
}
