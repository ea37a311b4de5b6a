#include "sms_modem/sms/message_join.h"

#include <gtest/gtest.h>

namespace tolvo::sms {
namespace {

constexpr std::int64_t kNow = 1'700'000'000;

ReceivedPart Part(int index, const char* text, int reference, int part, int parts,
                  std::int64_t age = 60, const char* number = "+4479000001") {
    ReceivedPart p;
    p.index = index;
    p.number = number;
    p.text = text;
    p.timestamp = "2023-11-14 22:13:20";
    p.timestampUtc = kNow - age;
    p.reference = reference;
    p.part = part;
    p.parts = parts;
    return p;
}

std::vector<std::string> Texts(const std::vector<JoinedMessage>& messages) {
    std::vector<std::string> texts;
    for (const auto& m : messages)
        texts.push_back(m.text);
    return texts;
}

TEST(JoinPartsTest, JoinsACompleteSetInPartOrder) {
    auto joined = JoinParts(
        {Part(5, "world", 7, 2, 2), Part(2, "single", -1, 0, 0), Part(3, "hello ", 7, 1, 2)}, kNow);
    ASSERT_EQ(joined.size(), 2u);
    EXPECT_EQ(joined[0].text, "single");
    EXPECT_EQ(joined[1].text, "hello world");
    EXPECT_EQ(joined[1].indices, (std::vector<int>{3, 5}));
}

TEST(JoinPartsTest, KeepsSetsOfOtherSendersAndReferencesApart) {
    auto joined = JoinParts(
        {Part(1, "a1", 7, 1, 2), Part(2, "b1", 8, 1, 2), Part(3, "c1", 7, 1, 2, 60, "+4479000002"),
         Part(4, "a2", 7, 2, 2), Part(5, "b2", 8, 2, 2), Part(6, "c2", 7, 2, 2, 60, "+4479000002")},
        kNow);
    EXPECT_EQ(Texts(joined), (std::vector<std::string>{"a1a2", "b1b2", "c1c2"}));
}

TEST(JoinPartsTest, IncompleteSetWaitsForAnHourThenIsListedPartByPart) {
    EXPECT_TRUE(JoinParts({Part(1, "fresh", 9, 1, 3, 3599)}, kNow).empty());
    auto late = JoinParts({Part(1, "old1", 9, 1, 3, 3600), Part(4, "new3", 9, 3, 3, 10)}, kNow);
    EXPECT_EQ(Texts(late), std::vector<std::string>{"old1"});
    ReceivedPart unreadableTime = Part(2, "no time", 9, 1, 2);
    unreadableTime.timestampUtc.reset();
    EXPECT_EQ(Texts(JoinParts({unreadableTime}, kNow)), std::vector<std::string>{"no time"});
}

TEST(JoinPartsTest, RepeatedPartIsDeletedWithItsSet) {
    auto joined =
        JoinParts({Part(1, "x", 4, 1, 2), Part(2, "x", 4, 1, 2), Part(3, "y", 4, 2, 2)}, kNow);
    ASSERT_EQ(joined.size(), 1u);
    EXPECT_EQ(joined[0].text, "xy");
    EXPECT_EQ(joined[0].indices, (std::vector<int>{1, 2, 3}));
}

TEST(JoinPartsTest, PartNumbersOutsideTheSetStandAlone) {
    EXPECT_EQ(Texts(JoinParts({Part(1, "zero", 4, 0, 2), Part(2, "three", 4, 3, 2)}, kNow)),
              (std::vector<std::string>{"zero", "three"}));
}

}  // namespace
}  // namespace tolvo::sms
