#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>

#include "common/atomic_file.h"
#include "common/testing/temp_folder.h"
#include "http_api/http_config.h"
#include "http_api/idempotency.h"
#include "http_api/message_store.h"
#include "http_api/outbox_queue.h"
#include "http_api/tokens.h"
#include "http_api/webhooks.h"

namespace tolvo::http_api {
namespace {

TEST(Tokens, KeptOnlyAsHashesAndRevokedAtOnce) {
    ASSERT_GE(sodium_init(), 0);
    const TempFolder install;
    const Result<MadeToken> shop = AddToken(install.path(), {1, 3}, "shop", "now");
    const Result<MadeToken> other = AddToken(install.path(), {}, "", "now");
    ASSERT_TRUE(shop.ok() && other.ok());
    const Result<std::string> file = ReadWholeFile(TokenFilePath(install.path()));
    ASSERT_TRUE(file.ok());
    EXPECT_EQ(file->find(shop->token.substr(24)), std::string::npos);  // the secret part
    struct stat info {};
    ASSERT_EQ(stat(TokenFilePath(install.path()).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    TokenCache cache(install.path());
    ASSERT_TRUE(cache.Match(shop->token).has_value());
    EXPECT_EQ(cache.Match(shop->token)->ports, (std::vector<int>{1, 3}));
    std::string forged = shop->token;
    forged.back() = forged.back() == '0' ? '1' : '0';
    for (const std::string& bad :
         {forged, std::string("tolvo_"), std::string(""), other->entry.id}) {
        EXPECT_FALSE(cache.Match(bad).has_value()) << bad;
    }
    ASSERT_TRUE(RevokeToken(install.path(), shop->entry.id).ok());
    EXPECT_FALSE(cache.Match(shop->token).has_value());
    EXPECT_TRUE(cache.Match(other->token).has_value());
    EXPECT_FALSE(RevokeToken(install.path(), shop->entry.id).ok());
}

TEST(Tokens, PortLists) {
    EXPECT_EQ(*ParsePortList("COM3,com1 COM3"), (std::vector<int>{1, 3}));
    EXPECT_EQ(*ParsePortList(""), std::vector<int>{});
    for (const char* bad : {"COM0", "COM25", "3", "COMX", "COM01"}) {
        EXPECT_FALSE(ParsePortList(bad).ok()) << bad;
    }
}

TEST(Idempotency, KeptForADayThenSwept) {
    ASSERT_GE(sodium_init(), 0);
    const TempFolder install;
    IdempotencyStore store(install.path());
    const time_t t = 1'800'000'000;
    ASSERT_TRUE(store.Store("token", "key", {202, "hash", "{\"a\":1}\nline"}, t).ok());
    const auto found = store.Find("token", "key", t + IdempotencyStore::kKeepSeconds - 1);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->body, "{\"a\":1}\nline");
    EXPECT_EQ(found->status, 202);
    EXPECT_FALSE(store.Find("other token", "key", t).has_value());
    EXPECT_FALSE(store.Find("token", "key", t + IdempotencyStore::kKeepSeconds).has_value());
    EXPECT_EQ(store.Sweep(t + 10), 0u);
    EXPECT_EQ(store.Sweep(t + IdempotencyStore::kKeepSeconds), 1u);
    EXPECT_FALSE(store.Find("token", "key", t).has_value());
}

TEST(MessageIds, RoundTripAndRefusals) {
    const auto id = ParseMessageId(
        "com3-H2026122521380500001"
        "77f3a");
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(id->port, 3);
    EXPECT_EQ(id->name, "H202612252138050000177f3a.xml");
    EXPECT_EQ(MessageIdText(*id), "COM3-H202612252138050000177f3a");
    EXPECT_EQ(ParseMessageId("COM0-abc")->port, 0);
    for (const char* bad :
         {"COM3", "COM3-", "COM25-a", "COM3-../x", "COM3-a/b", "X-a", "COM3-a.b"}) {
        EXPECT_FALSE(ParseMessageId(bad).has_value()) << bad;
    }
}

// Outbox ids and folder ids never take each other's form.
TEST(MessageIds, OutboxRows) {
    EXPECT_EQ(OutboxIdText(1234), "db-1234");
    EXPECT_EQ(ParseOutboxId("db-1234"), 1234);
    EXPECT_EQ(ParseOutboxId("DB-7"), 7);
    for (const char* bad : {"db-", "db-0", "db-01", "db--1", "db-+1", "db-1x", "db-1 ", "db",
                            "COM3-H202612252138050000177f3a", "db-99999999999999999999"}) {
        EXPECT_FALSE(ParseOutboxId(bad).has_value()) << bad;
    }
    EXPECT_FALSE(ParseMessageId(OutboxIdText(5)).has_value());
}

TEST(Config, DefaultsAndRefusals) {
    const TempFolder install;
    const Result<HttpConfig> none = LoadHttpConfig(install.path());
    ASSERT_TRUE(none.ok());
    EXPECT_EQ(none->address, "127.0.0.1");
    EXPECT_EQ(none->queue, QueueKind::Folders);
    install.Write(kConfigFileName, "<HttpApi><Queue> Database </Queue></HttpApi>");
    EXPECT_EQ(LoadHttpConfig(install.path())->queue, QueueKind::Database);
    install.Write(kConfigFileName,
                  "<HttpApi><Port>9000</Port><Webhook><Url>http://a/x</Url></Webhook>"
                  "<Webhook><Url>https://b/y</Url><Port>COM2</Port></Webhook></HttpApi>");
    const Result<HttpConfig> set = LoadHttpConfig(install.path());
    ASSERT_TRUE(set.ok()) << set.error();
    EXPECT_EQ(set->port, 9000);
    EXPECT_EQ(WebhookUrlFor(*set, 2), "https://b/y");
    EXPECT_EQ(WebhookUrlFor(*set, 1), "http://a/x");
    for (const char* bad :
         {"<HttpApi><Port>0</Port></HttpApi>", "<HttpApi><Port>x</Port></HttpApi>",
          "<HttpApi><TlsKey>k</TlsKey></HttpApi>",
          "<HttpApi><Webhook><Url>ftp://a</Url></Webhook></HttpApi>",
          "<HttpApi><Webhook><Url>http://a</Url><Port>3</Port></Webhook></HttpApi>",
          "<HttpApi><Queue>postgres</Queue></HttpApi>", "not xml"}) {
        install.Write(kConfigFileName, bad);
        EXPECT_FALSE(LoadHttpConfig(install.path()).ok()) << bad;
    }
}

TEST(Webhooks, SignatureIsHmacSha256OfTimeAndBody) {
    ASSERT_GE(sodium_init(), 0);
    // As Python's hmac.new(b"Jefe", b'1766700000.{"event":"sent"}', hashlib.sha256) has it.
    EXPECT_EQ(WebhookSignature("Jefe", "1766700000", "{\"event\":\"sent\"}"),
              "v1=6a9d0a05b4a09b017d44209cf13e6a48efeedb9436e9427f8ed74d9f204fd016");
}

}  // namespace
}  // namespace tolvo::http_api
