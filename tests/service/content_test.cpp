// Feedback, the upgrade manifest, installer downloads and the help pages, through HTTPS.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>

#include "service_client.h"
#include "service_test.h"
#include "test_service.h"

namespace {

namespace fs = std::filesystem;

class ContentTest : public ServiceTest {};

TEST_F(ContentTest, FeedbackIsStoredWithItsTimeAndAddress) {
    // The styled form, Chinese text as UTF-8, escapes and all.
    const std::string content = "转换后的照片是黑色的 \"quoted\"\n第二行";
    Json::Value body = JsonObject({{"contact", "qq 12345"}, {"content", content}});
    Json::StreamWriterBuilder styled;
    // Three-space indentation gives the same multi-line layout that the account test builds by
    // hand.
    styled["indentation"] = "   ";
    const ServiceReply reply = client_->Post("/v1/feedback", Json::writeString(styled, body));
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.Ret(), 0) << reply.body;

    sqlite3* db = nullptr;
    // The database file is opened read-only, to check the stored row itself and not just the
    // reply.
    ASSERT_EQ(sqlite3_open_v2((service_->DataDir() + "/accounts.sqlite").c_str(), &db,
                              SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    sqlite3_stmt* row = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT time, address, content, contact FROM feedback", -1,
                                 &row, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(row), SQLITE_ROW);
    EXPECT_GT(sqlite3_column_int64(row, 0), 1600000000);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(row, 1)), "127.0.0.1");
    // One side is a std::string, so this compares contents. The quote, the newline and the Chinese
    // text must come back byte for byte.
    EXPECT_EQ(reinterpret_cast<const char*>(sqlite3_column_text(row, 2)), content);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(row, 3)), "qq 12345");
    // A second step that ends the results shows exactly one row was stored.
    EXPECT_EQ(sqlite3_step(row), SQLITE_DONE);
    // The statement is finalized before the close, because sqlite3_close refuses to close a
    // connection that still has unfinalized statements.
    sqlite3_finalize(row);
    sqlite3_close(db);
}

TEST_F(ContentTest, EmptyOrOverlongFeedbackIsRefused) {
    const struct {
        std::string content;
        std::string contact;
    } cases[] = {
        {"", "me"},
        {"text", ""},
        {std::string(16385, 'x'), "me"},
        {"text", std::string(257, 'x')},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(client_
                      ->PostJson("/v1/feedback",
                                 JsonObject({{"content", c.content}, {"contact", c.contact}}))
                      .Ret(),
                  100004)
            << c.content.size() << " " << c.contact.size();
    }
}

TEST_F(ContentTest, UpgradeCheckAnnouncesNothingNewUntilAnInstallerIsPublished) {
    const std::string body = R"({"app_name":"Palomarix"})";
    // The timestamp in the query does not affect the answer: the largest 32-bit unsigned value
    // here, and 1 below.
    const ServiceReply before = client_->Post("/v1/upgrade_check?timestamp=4294967295", body);
    ASSERT_EQ(before.Ret(), 0) << before.body;
    EXPECT_EQ(before.json["data"]["app_version"].asString(), "1.1.0");
    // Before anything is published, the reply carries 1.1.0 and an empty download_url.
    EXPECT_EQ(before.json["data"]["download_url"].asString(), "");

    // The installer is written in the parent of the data directory and handed to the service
    // through PublishInstaller.
    const fs::path installer = fs::path(service_->DataDir()).parent_path() / "palomarix-1.2.0.run";
    std::string bytes;
    // 300000 bytes that vary with i, so a truncated or altered download shows in the comparison
    // below.
    for (int i = 0; i < 300000; ++i) bytes += static_cast<char>(i * 7 % 251);
    std::ofstream(installer, std::ios::binary) << bytes;
    service_->PublishInstaller(installer.string(), "1.2.0", true);

    const ServiceReply after = client_->Post("/v1/upgrade_check?timestamp=1", body);
    ASSERT_EQ(after.Ret(), 0);
    const Json::Value& data = after.json["data"];
    EXPECT_EQ(data["app_version"].asString(), "1.2.0");
    // The true passed to PublishInstaller comes back as force_upgrade 1. The size matches the
    // file, and the hash is 64 hex characters, the length of a SHA-256 digest.
    EXPECT_EQ(data["force_upgrade"].asInt(), 1);
    EXPECT_EQ(data["size"].asUInt64(), bytes.size());
    EXPECT_EQ(data["sha256"].asString().size(), 64u);
    const std::string url = data["download_url"].asString();
    EXPECT_EQ(url, service_->BaseUrl() + "/downloads/palomarix-1.2.0.run");

    // The client is already bound to the host and port, so only the path after BaseUrl is
    // requested.
    const std::string path = url.substr(service_->BaseUrl().size());
    const ServiceReply download = client_->Get(path);
    EXPECT_EQ(download.status, 200);
    EXPECT_TRUE(download.body == bytes) << "got " << download.body.size() << " bytes";
    // HEAD must report the same Content-Length as the download while sending no body.
    const ServiceReply head = client_->Head(path);
    EXPECT_EQ(head.status, 200);
    EXPECT_TRUE(head.body.empty());
    const auto length = head.headers.find("Content-Length");
    ASSERT_NE(length, head.headers.end());
    EXPECT_EQ(length->second, std::to_string(bytes.size()));
}

TEST_F(ContentTest, OnlyPlainFilesOfTheDownloadsFolderAreServed) {
    std::ofstream(service_->DataDir() + "/downloads/.hidden") << "x";
    // A missing file, an encoded and a plain parent-directory path, a dot file and the bare folder
    // all get 404.
    for (const char* path : {"/downloads/missing.run", "/downloads/..%2Fservice.ini",
                             "/downloads/../service.ini", "/downloads/.hidden", "/downloads/"}) {
        const ServiceReply reply = client_->Get(path);
        EXPECT_EQ(reply.status, 404) << path;
        // A 404 status is not enough on its own: the body must also lack "listen", which the test
        // treats as a sign of service.ini's contents.
        EXPECT_EQ(reply.body.find("listen"), std::string::npos) << path;
    }
}

TEST_F(ContentTest, HelpPagesAreChineseHtml) {
    const ServiceReply help = client_->Get("/help");
    EXPECT_EQ(help.status, 200);
    EXPECT_NE(help.body.find("<html lang=\"zh-CN\">"), std::string::npos);
    EXPECT_NE(help.body.find("帮助"), std::string::npos);
    // Only "/help" and "/help/audio" are served; any other page under "/help" gets 404.
    const ServiceReply contact = client_->Get("/help/audio");
    EXPECT_EQ(contact.status, 200);
    EXPECT_NE(contact.body.find("联系我们"), std::string::npos);
    EXPECT_EQ(client_->Get("/help/other").status, 404);
}

}  // namespace
