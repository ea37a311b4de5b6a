#include "tools/smspdu/smspdu.h"

#include <gtest/gtest.h>

#include <sstream>

namespace tolvo::smspdu {
namespace {

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

Outcome RunArgs(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int status = Run(args, out, err);
    return {status, out.str(), err.str()};
}

TEST(Smspdu, DecodePrintsOneJsonObject) {
    const Outcome r = RunArgs({"decode",
                               "0791448720003023240DD0E474D81C0EBB010000111011315214000BE474D81C"
                               "0EBB5DE3771B"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "{\"type\":\"deliver\",\"number\":\"diafaan\",\"numberType\":208,"
              "\"smsc\":\"+447802000332\",\"coding\":\"gsm7\",\"dcs\":0,\"class\":null,"
              "\"text\":\"diafaan.com\",\"udh\":null,\"validity\":null,"
              "\"timestamp\":\"2011-01-11 13:25:41\",\"timezone\":\"+00:00\"}\n");
    EXPECT_EQ(r.err, "");
}

TEST(Smspdu, DecodeShowsHeaderValidityAndEscapedText) {
    // Bare TPDU: SMS-SUBMIT with validity 1440 minutes, text with a quote and a line break.
    const Outcome submit = RunArgs({"decode", "--no-smsc", "11000C919471113254760000A703A2BA02"});
    ASSERT_EQ(submit.status, 0) << submit.err;
    EXPECT_NE(submit.out.find("\"text\":\"\\\"u\\n\""), std::string::npos) << submit.out;
    EXPECT_NE(submit.out.find("\"validity\":1440"), std::string::npos) << submit.out;
    EXPECT_NE(submit.out.find("\"messageReference\":0"), std::string::npos) << submit.out;

    const Outcome part = RunArgs({"decode",
                                  "00440B919471113254F6000842506070809080"
                                  "0A0500037A020104160434"});
    ASSERT_EQ(part.status, 0) << part.err;
    EXPECT_NE(part.out.find("\"udh\":{\"reference\":122,\"part\":1,\"parts\":2,"
                            "\"sourcePort\":null,\"destinationPort\":null}"),
              std::string::npos)
        << part.out;
    EXPECT_NE(part.out.find("\"timezone\":\"+02:00\""), std::string::npos) << part.out;

    // Blanks and a line break around pasted hex are no part of it.
    const Outcome pasted = RunArgs({"decode", " 0004038121F300004250607080908000\r\n"});
    EXPECT_EQ(pasted.status, 0) << pasted.err;
    EXPECT_NE(pasted.out.find("\"number\":\"123\""), std::string::npos) << pasted.out;
}

TEST(Smspdu, EncodePrintsOnePduPerLine) {
    const Outcome one = RunArgs({"encode", "--to", "+491711234567", "--text", "Hello world"});
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(one.out, "0001000C9194711132547600000BC8329BFD06DDDF723619\n");

    const Outcome smsc = RunArgs({"encode", "--to", "+491711234567", "--text", "Hi", "--smsc",
                                  "+4912345", "--validity", "1440"});
    EXPECT_EQ(smsc.status, 0) << smsc.err;
    EXPECT_EQ(smsc.out, "0591942143F511000C919471113254760000A702C834\n");

    const Outcome parts = RunArgs({"encode", "--to", "123", "--text", std::string(161, 'a')});
    EXPECT_EQ(parts.status, 0) << parts.err;
    EXPECT_EQ(std::count(parts.out.begin(), parts.out.end(), '\n'), 2);
}

TEST(Smspdu, TakesOptionsInTheFormsOfGetoptLong) {
    const std::string tpdu = "11000C919471113254760000A703A2BA02";
    const Outcome before = RunArgs({"decode", "--no-smsc", tpdu});
    const Outcome after = RunArgs({"decode", tpdu, "--no-smsc"});
    EXPECT_EQ(after.status, 0) << after.err;
    EXPECT_EQ(after.out, before.out);
    const Outcome attached = RunArgs({"encode", "--to=+491711234567", "--te=Hello world"});
    EXPECT_EQ(attached.status, 0) << attached.err;
    EXPECT_EQ(attached.out,
              RunArgs({"encode", "--to", "+491711234567", "--text", "Hello world"}).out);
    // A text that starts like an option is still the value of --text.
    EXPECT_EQ(RunArgs({"encode", "--to", "1", "--text", "--to"}).status, 0);
}

TEST(Smspdu, HelpAndVersionGoToStandardOutput) {
    const Outcome help = RunArgs({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("usage: smspdu decode [--no-smsc] HEX\n")) << help.out;
    for (const char* part : {"Exit status:", "TOLVOSMS_HOME", "--reference N"})
        EXPECT_NE(help.out.find(part), std::string::npos) << part;
    const Outcome version = RunArgs({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(version.out.starts_with("smspdu (tolvoSMS) ")) << version.out;
    EXPECT_EQ(help.err + version.err, "");
    // The short forms every program takes, and an option no program has.
    EXPECT_EQ(RunArgs({"-h"}).out, help.out);
    EXPECT_EQ(RunArgs({"-V"}).out, version.out);
    const Outcome misspelt = RunArgs({"--verison"});
    EXPECT_EQ(misspelt.status, 2);
    EXPECT_EQ(misspelt.out, "");
    EXPECT_TRUE(misspelt.err.starts_with("smspdu: unknown option \"--verison\"\nusage: smspdu"))
        << misspelt.err;
}

TEST(Smspdu, BadInputGivesErrorAndNonZeroStatus) {
    const std::pair<std::vector<std::string>, std::pair<int, std::string>> rows[] = {
        {{}, {2, "smspdu: no command given\n"}},
        {{"frobnicate"}, {2, "smspdu: unknown command \"frobnicate\"\n"}},
        {{"decode"}, {2, "smspdu: decode needs the PDU as hex\n"}},
        {{"decode", "00", "11"}, {2, "smspdu: unexpected argument \"11\"\n"}},
        {{"decode", "--smsc", "00"}, {2, "smspdu: unknown option \"--smsc\"\n"}},
        {{"encode", "--to", "1", "--text", "x", "stray"},
         {2, "smspdu: unexpected argument \"stray\"\n"}},
        {{"decode", "zz"}, {1, "smspdu: PDU is not hexadecimal: 'z' at position 1\n"}},
        {{"decode", "0004"},
         {1, "smspdu: cannot decode SMS-DELIVER: PDU too short, cannot read TP-OA: 2 < 3\n"}},
        {{"encode", "--to", "123"}, {2, "smspdu: encode needs --text\n"}},
        {{"encode", "--text", "x"}, {2, "smspdu: encode needs --to\n"}},
        {{"encode", "--to"}, {2, "smspdu: --to needs a value\n"}},
        {{"encode", "--to", "1", "--text", "x", "--validity", "soon"},
         {2, "smspdu: --validity needs minutes (0 or more)\n"}},
        {{"encode", "--to", "1", "--text", "x", "--reference", "300"},
         {2, "smspdu: --reference needs a number from 0 to 255\n"}},
        {{"encode", "--to", "1", "--text", "x", "--colour", "red"},
         {2, "smspdu: unknown option \"--colour\"\n"}},
        {{"encode", "--to", "Bob", "--text", "x"},
         {1, "smspdu: destination number \"Bob\" holds a character that is no digit\n"}},
        {{"encode", "--to", "1", "--text", "\xFF"},
         {1, "smspdu: text is not valid UTF-8 (byte 0xFF at offset 0)\n"}},
    };
    for (const auto& [args, expected] : rows) {
        const Outcome r = RunArgs(args);
        EXPECT_EQ(r.status, expected.first) << expected.second;
        // The first line is the problem; usage errors add the usage text after it.
        EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), expected.second);
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
}  // namespace tolvo::smspdu
