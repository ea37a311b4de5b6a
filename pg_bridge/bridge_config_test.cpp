#include "pg_bridge/bridge_config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "common/testing/temp_folder.h"

namespace tolvo::bridge {
namespace {

Result<BridgeConfig> LoadFrom(const TempFolder& home, const std::string& xml, mode_t mode = 0644) {
    const std::string path = home / "PGBridge.xml";
    std::ofstream(path) << xml;
    chmod(path.c_str(), mode);
    return LoadBridgeConfig(home.path());
}

TEST(LoadBridgeConfig, ReadsEverySettingAndItsDefaults) {
    TempFolder home;
    const Result<BridgeConfig> full = LoadFrom(
        home,
        "<PGBridge><Connection> service=sms </Connection><Machine>gw-1</Machine>"
        "<QueueBound>200</QueueBound><KeepReceived>0</KeepReceived><PollSeconds>5</PollSeconds>"
        "<RetryCapSeconds>7</RetryCapSeconds></PGBridge>");
    ASSERT_TRUE(full.ok()) << full.error();
    EXPECT_EQ(full->connection, "service=sms");
    EXPECT_EQ(full->machine, "gw-1");
    EXPECT_EQ(full->queueBound, 200);
    EXPECT_FALSE(full->keepReceived);
    EXPECT_EQ(full->pollSeconds, 5);
    EXPECT_EQ(full->retryCapSeconds, 7);
    const Result<BridgeConfig> least = LoadFrom(
        home, "<PGBridge><Connection>dbname=sms</Connection><Machine>a</Machine></PGBridge>");
    ASSERT_TRUE(least.ok()) << least.error();
    EXPECT_EQ(least->queueBound, 50);
    EXPECT_TRUE(least->keepReceived);
    EXPECT_EQ(least->pollSeconds, 30);
    EXPECT_EQ(least->retryCapSeconds, 60);
}

TEST(LoadBridgeConfig, RefusesWhatItCannotUse) {
    struct Case {
        const char* xml;
        const char* says;
    } cases[] = {
        {"<PGBridge><Machine>a</Machine></PGBridge>", "names no Connection"},
        {"<PGBridge><Connection>x</Connection><Machine>a b</Machine></PGBridge>",
         "no machine name"},
        {"<PGBridge><Connection>x</Connection><Machine>a'--</Machine></PGBridge>",
         "no machine name"},
        {"<PGBridge><Connection>x</Connection><Machine>a</Machine><QueueBound>0</QueueBound>"
         "</PGBridge>",
         "QueueBound \"0\" is not a whole number from 1 to 10000"},
        {"<PGBridge><Connection>x</Connection><Machine>a</Machine><PollSeconds>soon</PollSeconds>"
         "</PGBridge>",
         "PollSeconds"},
        {"<PGBridge><Connection>", "cannot read"},
    };
    for (const Case& c : cases) {
        TempFolder home;
        const Result<BridgeConfig> config = LoadFrom(home, c.xml);
        ASSERT_FALSE(config.ok()) << c.xml;
        EXPECT_NE(config.error().find(c.says), std::string::npos) << config.error();
    }
    TempFolder home;
    EXPECT_FALSE(LoadBridgeConfig(home.path()).ok());  // no file at all
}

TEST(LoadBridgeConfig, APasswordOnlyInAFileOthersCannotRead) {
    TempFolder home;
    const std::string xml =
        "<PGBridge><Connection>host=db password=secret</Connection><Machine>a</Machine></PGBridge>";
    const Result<BridgeConfig> shared = LoadFrom(home, xml, 0644);
    ASSERT_FALSE(shared.ok());
    EXPECT_NE(shared.error().find("holds a password and others can read it"), std::string::npos);
    EXPECT_TRUE(LoadFrom(home, xml, 0600).ok());
}

}  // namespace
}  // namespace tolvo::bridge
