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

TEST(ParseCmglReplyTest, RefusesBrokenListings) {
    const std::vector<std::vector<std::string>> broken = {
        {"+CMGL: 1,0,,5"},                                             // no pdu
        {"+CMGL: 1,0,,5", "+CMGL: 2,0,,5", "00"},                      // first without pdu
        {"+CMGL: 1,\"REC UNREAD\",\"+4477\",,\"24/01/01\"", "Hello"},  // text mode
        {"+CMGL: 1,0,,5", "07914Z"},                                   // not hex
        {"+CMGL: 1,0,,5", "079"},                                      // odd length
        {"hello"},
        {"+CMGL: ,0,,5", "00"},
    };
    for (const auto& lines : broken)
        EXPECT_FALSE(ParseCmglReply(lines)) << lines[0];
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
