// The JSON of requests and replies: every reply is an object with the integer member "ret"
// (result_codes.h) and, for some, "data".
#pragma once

#include <httplib.h>
#include <json/json.h>

#include <cstddef>
#include <optional>
#include <string>

// Sets `response` to {"ret": ret} (with "data" unless it is null) and the HTTP status.
void SetEnvelope(httplib::Response& response, int ret, int status = 200,
                 const Json::Value& data = Json::Value());

// Parses a request body that must be one JSON object, in any white space; nested values at
// most a few levels deep. nullopt for anything else.
std::optional<Json::Value> ParseRequestObject(const std::string& body);

// The string member `key` of `object` if it is present, a string and at most `maxBytes` long.
std::optional<std::string> StringMember(const Json::Value& object, const char* key,
                                        std::size_t maxBytes);
