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
        {Part(5, "world", 7, 2, 2), Part(2, "single", -1, 0, 0), Part(3, "hello ", 7, 1, 2)});
    ASSERT_EQ(joined.size(), 2u);
    EXPECT_EQ(joined[0].text, "single");
    EXPECT_EQ(joined[1].text, "hello world");
    EXPECT_EQ(joined[1].indices, (std::vector<int>{3, 5}));
}

TEST(JoinPartsTest, KeepsSetsOfOtherSendersAndReferencesApart) {
    auto joined = JoinParts({Part(1, "a1", 7, 1, 2), Part(2, "b1", 8, 1, 2),
                             Part(3, "c1", 7, 1, 2, 60, "+4479000002"), Part(4, "a2", 7, 2, 2),
                             Part(5, "b2", 8, 2, 2), Part(6, "c2", 7, 2, 2, 60, "+4479000002")});
    EXPECT_EQ(Texts(joined), (std::vector<std::string>{"a1a2", "b1b2", "c1c2"}));
}

TEST(JoinPartsTest, AnIncompleteSetIsListedPartByPartForTheCallerToHold) {
    // However young or old its time stamp (a service centre's clock may be a day ahead), a
    // part whose set the memory does not hold whole leaves the memory as a part.
    for (const std::int64_t age : {-86400, 60, 7200}) {
        SCOPED_TRACE(age);
        auto listed = JoinParts({Part(1, "p1", 9, 1, 3, age), Part(2, "single", -1, 0, 0),
                                 Part(4, "p3", 9, 3, 3, age)});
        ASSERT_EQ(listed.size(), 3u);
        EXPECT_EQ(listed[0].kind, EntryKind::Part);
        EXPECT_EQ(listed[0].concatenation.part, 1);
        EXPECT_EQ(listed[0].concatenation.parts, 3);
        EXPECT_EQ(listed[0].concatenation.reference, 9);
        EXPECT_EQ(listed[1].kind, EntryKind::Message);
        EXPECT_EQ(listed[2].kind, EntryKind::Part);
        EXPECT_EQ(listed[2].indices, std::vector<int>{4});
        EXPECT_EQ(listed[2].text, "p3");
    }
}

TEST(JoinPartsTest, AnEntryThatIsNoMessageToReceiveStandsAloneAsSuch) {
    ReceivedPart report = Part(2, "[status report PDU 00]", 3, 1, 2);
    report.notReceivable = "status report";
    auto listed = JoinParts({Part(1, "a", 3, 1, 2), report, Part(3, "b", 3, 2, 2)});
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].text, "ab");
    EXPECT_EQ(listed[0].kind, EntryKind::Message);
    EXPECT_EQ(listed[1].kind, EntryKind::NotReceivable);
    EXPECT_EQ(listed[1].notReceivable, "status report");
    EXPECT_EQ(listed[1].indices, std::vector<int>{2});
}

TEST(JoinPartsTest, RepeatedPartIsDeletedWithItsSet) {
    auto joined = JoinParts({Part(1, "x", 4, 1, 2), Part(2, "x", 4, 1, 2), Part(3, "y", 4, 2, 2)});
    ASSERT_EQ(joined.size(), 1u);
    EXPECT_EQ(joined[0].text, "xy");
    EXPECT_EQ(joined[0].indices, (std::vector<int>{1, 2, 3}));
}

TEST(JoinPartsTest, PartNumbersOutsideTheSetStandAlone) {
    const auto listed = JoinParts({Part(1, "zero", 4, 0, 2), Part(2, "three", 4, 3, 2)});
    EXPECT_EQ(Texts(listed), (std::vector<std::string>{"zero", "three"}));
    for (const JoinedMessage& message : listed)
        EXPECT_EQ(message.kind, EntryKind::Message);  // nothing to hold: no set to join
}

}  // namespace
}  // namespace tolvo::sms
