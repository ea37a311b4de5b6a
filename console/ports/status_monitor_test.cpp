#include "console/ports/status_monitor.h"

#include <gtest/gtest.h>

#include "common/testing/temp_folder.h"

namespace tolvo::console {
namespace {

TEST(SignalBarFor, ColoursByStrengthAndWordsForWhatTheBarCannotShow) {
    constexpr Rgb kRed{255, 0, 0}, kAmber{255, 204, 0}, kGreen{0, 204, 0};
    const struct {
        long strength;
        int value;
        Rgb colour;
        const char* text;
    } cases[] = {
        {0, 0, kRed, ""},           {33, 33, kRed, ""},        {34, 34, kAmber, ""},
        {66, 66, kAmber, ""},       {67, 67, kGreen, ""},      {100, 100, kGreen, ""},
        {-3, 0, kRed, "no signal"}, {327, 0, kRed, "unknown"}, {101, 0, kRed, "unknown"},
    };
    for (const auto& c : cases) {
        const SignalBar bar = SignalBarFor(c.strength);
        EXPECT_EQ(bar.value, c.value) << c.strength;
        EXPECT_EQ(bar.colour, c.colour) << c.strength;
        EXPECT_EQ(bar.text, c.text) << c.strength;
    }
}

TEST(ModemText, HasANetworkLineOnlyWithANetwork) {
    ModemInfo info{"WAVECOM", "M1306B", "R7.4", "351234", ""};
    EXPECT_EQ(
        ModemText(info),
        "Manufactuer : WAVECOM\r\nModel : M1306B\r\nFirmware Rev : R7.4\r\nIMEI : 351234\r\n");
    info.network = "\r\n";
    EXPECT_EQ(
        ModemText(info),
        "Manufactuer : WAVECOM\r\nModel : M1306B\r\nFirmware Rev : R7.4\r\nIMEI : 351234\r\n");
    // The engine keeps the line breaks that ended the modem's answers.
    info = {"\r\nWAVECOM\r\n\r\n", "M1306B", "R7.4", "351234", "Telekom.de\r\n"};
    EXPECT_EQ(ModemText(info),
              "Manufactuer : WAVECOM\r\nModel : M1306B\r\nFirmware Rev : R7.4\r\nIMEI : "
              "351234\r\nNetwork : Telekom.de\r\n");
}

TEST(LoadModemInfo, ReadsNamesInAnyCaseAndSaysWhenThereIsNoFile) {
    TempFolder install;
    const Result<ModemInfoFile> none = LoadModemInfo(install.path(), "COM3");
    ASSERT_TRUE(none.ok());
    EXPECT_FALSE(none->found);
    install.Write("Modeminfo/MCOM3.xml",
                  "<MInfo><mname> SIEMENS </mname><MODEL>MC35</MODEL><Rev>1</Rev><imei>35</imei>"
                  "<Net></Net></MInfo>");
    const Result<ModemInfoFile> info = LoadModemInfo(install.path(), "COM3");
    ASSERT_TRUE(info.ok());
    EXPECT_TRUE(info->found);
    EXPECT_EQ(info->info.name, "SIEMENS");
    EXPECT_EQ(info->info.model, "MC35");
    EXPECT_EQ(info->info.imei, "35");
    EXPECT_EQ(info->info.network, "");
}

TEST(LoadFieldStrength, ReadsFsAndRefusesWhatIsNoNumber) {
    TempFolder install;
    const Result<FieldStrength> none = LoadFieldStrength(install.path(), "COM2");
    ASSERT_TRUE(none.ok());
    EXPECT_FALSE(none->found);
    install.Write("SettingsFS/FSportCOM2.xml", "<FieldStr><FS> -3 </FS></FieldStr>");
    const Result<FieldStrength> low = LoadFieldStrength(install.path(), "COM2");
    ASSERT_TRUE(low.ok());
    EXPECT_EQ(low->value, -3);
    install.Write("SettingsFS/FSportCOM2.xml", "<FieldStr><FS>strong</FS></FieldStr>");
    const Result<FieldStrength> bad = LoadFieldStrength(install.path(), "COM2");
    ASSERT_FALSE(bad.ok());
    EXPECT_NE(bad.error().find("\"strong\" is not a whole number"), std::string::npos);
}

TEST(LoadStatus, ListsEveryFileInOrderAndNamesTheOnesItCannotRead) {
    TempFolder install;
    EXPECT_TRUE(LoadStatus(install.path()).rows.empty());
    install.Write("Settings/PortCOM10.xml", "<Settings><comport>COM10</comport></Settings>");
    install.Write("Settings/PortCOM1.xml",
                  "<Settings><ComPort> COM1 </ComPort><STATUS> Started </STATUS></Settings>");
    install.Write("Settings/PortCOM2.xml", "<Settings><ComPort>COM2");
    const StatusList list = LoadStatus(install.path());
    ASSERT_EQ(list.rows.size(), 2u);
    EXPECT_EQ(list.rows[0].port, "COM1");
    EXPECT_EQ(list.rows[0].status, "Started");
    EXPECT_EQ(list.rows[1].port, "COM10");
    EXPECT_EQ(list.rows[1].status, "");
    ASSERT_EQ(list.errors.size(), 1u);
    EXPECT_NE(list.errors[0].find("PortCOM2.xml"), std::string::npos) << list.errors[0];
}

}  // namespace
}  // namespace tolvo::console
