#include "sms_modem/at/at_parsers.h"

#include <gtest/gtest.h>

namespace tolvo::at {
namespace {

TEST(ParseCpmsReplyTest, ReadsSetAndQueryAnswers) {
    auto set = ParseCpmsReply({"+CPMS: 3,30,3,30,3,30"});
    ASSERT_TRUE(set) << set.error();
    ASSERT_EQ(set->size(), 3u);
    EXPECT_EQ((*set)[0].used, 3);
    EXPECT_EQ((*set)[0].total, 30);
    auto query = ParseCpmsReply({"+CPMS: \"ME\",1,100,\"SM\",0,30"});
    ASSERT_TRUE(query) << query.error();
    ASSERT_EQ(query->size(), 2u);
    EXPECT_EQ((*query)[0].name, "ME");
    EXPECT_EQ((*query)[1].total, 30);
}

TEST(ParseCpmsReplyTest, RefusesWhatIsNotACount) {
    EXPECT_FALSE(ParseCpmsReply({}));
    EXPECT_FALSE(ParseCpmsReply({"+CPMS: "}));
    EXPECT_FALSE(ParseCpmsReply({"+CPMS: x,30"}));
    EXPECT_FALSE(ParseCpmsReply({"+CPMS: 3"}));
}

TEST(ParseCmglReplyTest, PairsHeadersWithPdus) {
    auto listed = ParseCmglReply({"+CMGL: 1,0,,5", "07914477", "+CMGL: 4,1,\"x,y\",7", "00AB"});
    ASSERT_TRUE(listed) << listed.error();
    ASSERT_EQ(listed->size(), 2u);
    EXPECT_EQ((*listed)[0].index, 1);
    EXPECT_EQ((*listed)[0].hex, "07914477");
    EXPECT_EQ((*listed)[1].index, 4);
    EXPECT_EQ((*listed)[1].status, 1);
    EXPECT_EQ((*listed)[1].tpduLength, 7);
    auto empty = ParseCmglReply({});
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

TEST(ParseCmglReplyTest, RefusesListingsThatAreNotPduListings) {
    const std::vector<std::vector<std::string>> broken = {
        {"+CMGL: 1,\"REC UNREAD\",\"+4477\",,\"24/01/01\"", "Hello"},  // text mode
        {"hello"},
        {"+CMGL: ,0,,5", "00"},
        {"+CMGL: 1,0,,5", "00", "00"},  // a line of no header
    };
    for (const auto& lines : broken)
        EXPECT_FALSE(ParseCmglReply(lines)) << lines[0];
}

TEST(ParseCmglReplyTest, AnUnreadableEntryStandsAloneBesideGoodOnes) {
    const struct {
        std::vector<std::string> lines;
        std::vector<std::string> unreadable;  // per entry, in order
    } cases[] = {
        {{"+CMGL: 1,0,,5", "079"}, {"a PDU with an odd number of hex digits"}},
        {{"+CMGL: 1,0,,5", "07914Z"}, {"a PDU with characters that are not hex digits"}},
        {{"+CMGL: 1,0,,5"}, {"listed without its PDU"}},
        {{"+CMGL: 1,0,,5", "+CMGL: 2,0,,1", "00"}, {"listed without its PDU", ""}},
        {{"+CMGL: 1,0,,1", "00", "+CMGL: 2,0,,5", "07914", "+CMGL: 3,1,,1", "00"},
         {"", "a PDU with an odd number of hex digits", ""}},
    };
    for (const auto& c : cases) {
        auto listed = ParseCmglReply(c.lines);
        ASSERT_TRUE(listed) << c.lines[0] << ": " << listed.error();
        ASSERT_EQ(listed->size(), c.unreadable.size()) << c.lines[0];
        for (size_t i = 0; i < listed->size(); ++i) {
            EXPECT_EQ((*listed)[i].index, static_cast<int>(i) + 1);
            EXPECT_EQ((*listed)[i].unreadable, c.unreadable[i]) << c.lines[0] << " entry " << i;
        }
    }
}

TEST(CmglAnswerLimitsTest, FollowTheSlotsTheModemReported) {
    const struct {
        int slots;
        size_t lines;
    } cases[] = {{30, 76}, {0, 16}, {-1, 16}, {255, 526}, {100000, 2016}};
    for (const auto& c : cases) {
        const AnswerLimits limits = CmglAnswerLimits(c.slots);
        EXPECT_EQ(limits.lines, c.lines) << c.slots;
        EXPECT_EQ(limits.lineChars, 352u) << c.slots;
        EXPECT_LE(limits.totalChars, 1024u * 1024u) << c.slots;
        EXPECT_GE(limits.totalChars, limits.lines / 2 * (352u + 30u)) << c.slots;
    }
    // A full memory of the longest PDUs fits.
    std::string answer;
    for (int i = 1; i <= 30; ++i)
        answer += "\r\n+CMGL: " + std::to_string(i) + ",1,,164\r\n" + std::string(352, 'A');
    answer += "\r\n\r\nOK\r\n";
    EXPECT_TRUE(ParseReply("AT+CMGL=4", answer, CmglAnswerLimits(30)).reply);
}

TEST(ParseCmgsReplyTest, ReadsTheReference) {
    EXPECT_EQ(ParseCmgsReply({"+CMGS: 12"}).value(), 12);
    EXPECT_EQ(ParseCmgsReply({"+CMGS: 200,\"24/01/01,10:00:00+04\""}).value(), 200);
    EXPECT_EQ(ParseCmgsReply({}).value(), -1);
    EXPECT_FALSE(ParseCmgsReply({"+CMGS: abc"}));
}

TEST(ParseTextReplyTest, JoinsLinesWithoutPrefix) {
    EXPECT_EQ(ParseTextReply({"+CGMI: Modemco"}, "+CGMI:"), "Modemco");
    EXPECT_EQ(ParseTextReply({"Modemco", "Ltd"}, "+CGMI:"), "Modemco\nLtd");
}

}  // namespace
}  // namespace tolvo::at
