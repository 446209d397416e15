/*
 * Parses the service's JSON replies with jsoncpp and reads them defensively. Parse keeps the root
 * only when it is an object, and Ret and DataText look members up with find, so they never add
 * any. DataInteger turns DataText's text into a number through DecimalTextToInt.
 */
#include "account/service_reply.h"

#include <json/reader.h>

#include <charconv>
#include <memory>

bool ServiceReply::Parse(const std::string& text) {
    // Clearing first means a failed parse leaves no earlier reply behind: Ret then has no value,
    // and the data readers return "" and 0.
    root_ = Json::Value();
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value parsed;
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &parsed, &errors)) return false;
    if (!parsed.isObject()) return false;
    root_ = std::move(parsed);
    return true;
}

std::optional<std::int32_t> ServiceReply::Ret() const {
    if (!root_.isObject()) return std::nullopt;
    const Json::Value* ret = root_.find("ret", "ret" + 3);
    if (ret == nullptr) return 0;
    if (!ret->isConvertibleTo(Json::intValue)) return std::nullopt;
    return ret->asInt();
}

std::string ServiceReply::DataText(std::string_view name) const {
    if (!root_.isObject()) return {};
    const Json::Value* data = root_.find("data", "data" + 4);
    if (data == nullptr || !data->isObject()) return {};
    const Json::Value* member = data->find(name.data(), name.data() + name.size());
    if (member == nullptr) return {};
    if (member->isString()) return member->asString();
    if (member->isInt64()) return std::to_string(member->asInt64());
    if (member->isUInt64()) return std::to_string(member->asUInt64());
    if (member->isBool() || member->isDouble()) return member->asString();
    return {};
}

std::int32_t ServiceReply::DataInteger(std::string_view name) const {
    return DecimalTextToInt(DataText(name));
}

std::int32_t DecimalTextToInt(std::string_view text) {
    // std::from_chars accepts no leading '+', so one is dropped and "+42" reads 42. "+-5", "++5"
    // and a lone "+" keep a '+' and read 0, as do "12a" and values beyond 32 bits.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return 0;
    return value;
}
