#include "tools/modem_sim/sim_config.h"

#include <gtest/gtest.h>

#include "common/testing/temp_folder.h"

namespace tolvo::modem_sim {
namespace {

TEST(SimConfig, LinkKeyIsTheNameUpToTheFirstDot) {
    EXPECT_EQ(LinkKey("/tmp/x/gsm1.tty"), "gsm1");
    EXPECT_EQ(LinkKey("gsm2"), "gsm2");
    EXPECT_EQ(LinkKey("/a.b/c"), "c");
}

TEST(SimConfig, OptionsApplyToEveryModem) {
    Result<SimConfig> config = ParseCommandLine(
        {"--link", "/t/a", "--link", "/t/b", "--log", "/t/log", "--inject", "/t/in",
         "--manufacturer", "ACME", "--rssi=7", "--no-answer", "--error-command", "AT+CMGL"});
    ASSERT_TRUE(config.ok()) << config.error();
    ASSERT_EQ(config->links.size(), 2u);
    EXPECT_EQ(config->logPath, "/t/log");
    EXPECT_EQ(config->injectDir, "/t/in");
    for (const LinkConfig& link : config->links) {
        EXPECT_EQ(link.settings.manufacturer, "ACME");
        EXPECT_EQ(link.settings.rssi, 7);
        EXPECT_TRUE(link.settings.noAnswer);
        EXPECT_EQ(link.settings.errorCommands, std::vector<std::string>{"+CMGL"});
    }
}

TEST(SimConfig, DelayCommandAndPinFormat) {
    Result<SimConfig> config =
        ParseCommandLine({"--link", "/t/a", "--delay-command", "AT+CPIN? 2000", "--delay-command",
                          "+cops? 50", "--pin-format", "quoted"});
    ASSERT_TRUE(config.ok()) << config.error();
    const ModemSettings& settings = config->links[0].settings;
    EXPECT_EQ(settings.commandDelays,
              (std::vector<CommandDelay>{{"+CPIN?", 2000}, {"+COPS?", 50}}));
    EXPECT_EQ(settings.pinFormat, PinFormat::Quoted);
}

TEST(SimConfig, TakesTheFormsOfGetoptLong) {
    Result<SimConfig> config = ParseCommandLine(
        {"--link=/t/a", "--manu", "ACME", "--no-answer=off", "--echo=off", "--rssi", "-1"});
    EXPECT_FALSE(config.ok());  // -1 is the value of --rssi, out of range
    config = ParseCommandLine({"--link=/t/a", "--manu", "ACME", "--no-answer=off", "--echo=off"});
    ASSERT_TRUE(config.ok()) << config.error();
    const ModemSettings& settings = config->links[0].settings;
    EXPECT_EQ(settings.manufacturer, "ACME");
    EXPECT_FALSE(settings.noAnswer);
    EXPECT_FALSE(settings.echo);
    for (const std::vector<std::string>& help :
         std::vector<std::vector<std::string>>{{"--help"}, {"-h"}, {"--link", "/t/a", "-h"}}) {
        config = ParseCommandLine(help);
        ASSERT_TRUE(config.ok()) << config.error();
        EXPECT_TRUE(config->help);
    }
    for (const char* version : {"--version", "-V"}) {
        config = ParseCommandLine({version});
        ASSERT_TRUE(config.ok()) << config.error();
        EXPECT_TRUE(config->version) << version;
    }
    const std::pair<std::vector<std::string>, const char*> refused[] = {
        {{"--link", "/t/a", "--l", "x"}, "ambiguous option \"--l\" (--link, --log, --latency)"},
        {{"--help=yes"}, "--help takes no value"},
        {{"--link"}, "--link needs a value"},
        {{"-x"}, "unknown option \"-x\""},
    };
    for (const auto& [args, error] : refused) {
        config = ParseCommandLine(args);
        ASSERT_FALSE(config.ok()) << args[0];
        EXPECT_EQ(config.error(), error);
    }
}

TEST(SimConfig, BadCommandLinesAreRefused) {
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"--manufacturer", "X"},
        {"--link", "/t/a", "--rssi", "100"},
        {"--link", "/t/a", "--pin", "maybe"},
        {"--link", "/t/a", "--colour", "red"},
        {"--link", "/t/a", "--latency"},
        {"--link", "/t/a.1", "--link", "/u/a.2"},
        {"--link", "/t/a", "stray"},
        {"--link", "/t/a", "--model", "two\nlines"},
        {"--link", "/t/a", "--delay-command", "+CPIN?"},
        {"--link", "/t/a", "--delay-command", "+CPIN? soon"},
        {"--link", "/t/a", "--delay-command", "AT 2000"},
        {"--link", "/t/a", "--pin-format", "bare"},
    };
    for (const auto& args : bad) {
        EXPECT_FALSE(ParseCommandLine(args).ok()) << (args.empty() ? "" : args.back());
    }
}

TEST(SimConfig, ConfigTextHasGlobalLinesAndSections) {
    Result<ConfigFile> file =
        ParseConfigText("# comment\nrssi = 5\n\n[gsm1]\nmodel = X 1\n[gsm2]\npin=required\n");
    ASSERT_TRUE(file.ok()) << file.error();
    EXPECT_EQ(file->global, (SettingLines{{"rssi", "5"}}));
    ASSERT_EQ(file->sections.size(), 2u);
    EXPECT_EQ(file->sections[0].first, "gsm1");
    EXPECT_EQ(file->sections[0].second, (SettingLines{{"model", "X 1"}}));
    EXPECT_FALSE(ParseConfigText("just words\n").ok());
    EXPECT_FALSE(ParseConfigText("[open\n").ok());
    EXPECT_FALSE(ParseConfigText("link = /x\n").ok());
}

class ConfigFileTest : public testing::Test {
  protected:
    std::string Write(const std::string& text) { return temp_.Write("sim.conf", text); }
    TempFolder temp_;
    std::string folder_ = temp_.path();
};

TEST_F(ConfigFileTest, SectionsOverrideOptionsWhichOverrideGlobalLines) {
    std::string path = Write(
        "rssi = 5\nmodel = File\nerror-command = +CSQ\n[gsm2]\nmodel = Second\nerror-command "
        "= +CMGS\nerror-command = +CMGL\n");
    Result<SimConfig> config = ParseCommandLine(
        {"--config", path, "--link", "/t/gsm1", "--link", "/t/gsm2.tty", "--rssi", "9"});
    ASSERT_TRUE(config.ok()) << config.error();
    const ModemSettings& first = config->links[0].settings;
    const ModemSettings& second = config->links[1].settings;
    EXPECT_EQ(first.rssi, 9);
    EXPECT_EQ(first.model, "File");
    EXPECT_EQ(first.errorCommands, std::vector<std::string>{"+CSQ"});
    EXPECT_EQ(second.rssi, 9);
    EXPECT_EQ(second.model, "Second");
    EXPECT_EQ(second.errorCommands, (std::vector<std::string>{"+CMGS", "+CMGL"}));
}

TEST_F(ConfigFileTest, SectionWithoutLinkIsAnError) {
    std::string path = Write("[gsm9]\nrssi = 1\n");
    Result<SimConfig> config = ParseCommandLine({"--config", path, "--link", "/t/gsm1"});
    ASSERT_FALSE(config.ok());
    EXPECT_NE(config.error().find("[gsm9]"), std::string::npos) << config.error();
}

TEST_F(ConfigFileTest, MissingFileIsAnError) {
    EXPECT_FALSE(ParseCommandLine({"--config", folder_ + "/none", "--link", "/t/a"}).ok());
}

}  // namespace
}  // namespace tolvo::modem_sim
