/*
 * Checks ServiceReply, which parses a service reply body and exposes Ret, DataText and
 * DataInteger, along with the free function DecimalTextToInt. Each test builds a fresh
 * ServiceReply, calls Parse, and only then reads from it. A failed Parse leaves Ret empty. The
 * cases are tables checked row by row, with the input text streamed so a failing row can be
 * identified.
 */
#include "account/service_reply.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// Only a top-level JSON object parses, and comments inside it are accepted. Arrays, scalars, null,
// HTML, empty input and truncated input all fail.
TEST(ServiceReplyTest, OnlyAJsonObjectParses) {
    const struct {
        const char* text;
        bool parses;
    } cases[] = {
        {R"({"ret":0})", true},
        {"{ /* comments are allowed */ \"ret\": 0 }", true},
        {"{}", true},
        {"", false},
        {"<html>busy</html>", false},
        {"[1,2]", false},
        {"42", false},
        {R"("text")", false},
        {"null", false},
        {R"({"ret":)", false},
    };
    for (const auto& c : cases) {
        ServiceReply reply;
        EXPECT_EQ(reply.Parse(c.text), c.parses) << c.text;
        if (!c.parses) {
            EXPECT_EQ(reply.Ret(), std::nullopt) << c.text;
        }
    }
}

// Absent and null read as 0, booleans as 0 or 1, and fractions are truncated, so 400001.9 gives
// 400001. 2147483647 is the largest accepted value; 2147483648, 1e300 and -2147483649 give
// nullopt. Strings, arrays and objects give nullopt as well.
TEST(ServiceReplyTest, RetReadsAsA32BitInteger) {
    const struct {
        const char* text;
        std::optional<int> ret;
    } cases[] = {
        {R"({"ret":0})", 0},
        {R"({"data":{}})", 0},  // absent
        {R"({"ret":600002})", 600002},
        {R"({"ret":-1})", -1},
        {R"({"ret":true})", 1},
        {R"({"ret":false})", 0},
        {R"({"ret":null})", 0},
        {R"({"ret":400001.9})", 400001},
        {R"({"ret":2147483647})", 2147483647},
        {R"({"ret":2147483648})", std::nullopt},
        {R"({"ret":-2147483649})", std::nullopt},
        {R"({"ret":1e300})", std::nullopt},
        {R"({"ret":"0"})", std::nullopt},
        {R"({"ret":[0]})", std::nullopt},
        {R"({"ret":{}})", std::nullopt},
    };
    for (const auto& c : cases) {
        ServiceReply reply;
        ASSERT_TRUE(reply.Parse(c.text)) << c.text;
        EXPECT_EQ(reply.Ret(), c.ret) << c.text;
    }
}

// DataText turns a number into its text, so 7 gives "7". A missing member, an array or an object
// gives empty text.
TEST(ServiceReplyTest, DataMembersReadAsTextAndDecimalNumbers) {
    ServiceReply reply;
    ASSERT_TRUE(reply.Parse(R"({"ret":0,"data":{
        "id":"42", "number":7, "mobilephone":"13800000000", "ip":"10.0.0.1",
        "negative":"-12", "big":"2147483648", "words":"12abc", "blank":"", "real":1.5,
        "list":[1], "object":{"a":1}, "flag":true, "null":null, "huge":18446744073709551615}})"));
    EXPECT_EQ(reply.DataText("mobilephone"), "13800000000");
    EXPECT_EQ(reply.DataText("ip"), "10.0.0.1");
    EXPECT_EQ(reply.DataText("number"), "7");
    EXPECT_EQ(reply.DataText("missing"), "");
    EXPECT_EQ(reply.DataText("list"), "");
    EXPECT_EQ(reply.DataText("object"), "");

    const struct {
        const char* name;
        int value;
    } numbers[] = {
        {"id", 42},   {"number", 7}, {"negative", -12}, {"big", 0},    {"words", 0},
        {"blank", 0}, {"real", 0},   {"list", 0},       {"object", 0}, {"flag", 0},
        {"null", 0},  {"huge", 0},   {"missing", 0},
    };
    // Only decimal text within int range and whole numbers count: "42" gives 42 and "-12" gives
    // -12. Out-of-range "big", mixed text, empty text, 1.5, booleans, null and the huge number all
    // read as 0.
    for (const auto& n : numbers) EXPECT_EQ(reply.DataInteger(n.name), n.value) << n.name;
}

// An absent data member, a string or an array all behave like an object with no such member.
TEST(ServiceReplyTest, ADataMemberThatIsNoObjectReadsAsEmpty) {
    for (const char* text :
         {R"({"ret":0})", R"({"ret":0,"data":"x"})", R"({"ret":0,"data":[1]})"}) {
        ServiceReply reply;
        ASSERT_TRUE(reply.Parse(text));
        EXPECT_EQ(reply.DataText("id"), "") << text;
        EXPECT_EQ(reply.DataInteger("id"), 0) << text;
    }
}

TEST(ServiceReplyTest, DecimalTextNeedsDigitsOnly) {
    // One leading sign is allowed, and "-2147483648", the int minimum, is accepted. A double sign,
    // a leading space, a hex prefix or a lone sign give 0.
    EXPECT_EQ(DecimalTextToInt("+5"), 5);
    EXPECT_EQ(DecimalTextToInt("-2147483648"), -2147483648LL);
    EXPECT_EQ(DecimalTextToInt("+-5"), 0);
    EXPECT_EQ(DecimalTextToInt(" 5"), 0);
    EXPECT_EQ(DecimalTextToInt("0x10"), 0);
    EXPECT_EQ(DecimalTextToInt("-"), 0);
}

}  // namespace
