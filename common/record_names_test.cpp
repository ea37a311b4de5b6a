#include "common/record_names.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tolvo {
namespace {

constexpr LocalTime kMorning{2026, 12, 13, 9, 5, 3};

TEST(EngineRecordName, CountsOneTo999ThenStartsAgainAtOne) {
    EngineRecordCounter counter;
    EXPECT_EQ(EngineRecordName(kMorning, counter.Next()), "202612130905030001.xml");
    for (int i = 2; i < 999; ++i)
        counter.Next();
    EXPECT_EQ(EngineRecordName(kMorning, counter.Next()), "202612130905030999.xml");
    EXPECT_EQ(EngineRecordName(kMorning, counter.Next()), "202612130905030001.xml");  // 1000th
}

TEST(SystemLogName, IsTheTimeNumberPlusOneWithoutLeadingZeros) {
    const struct {
        LocalTime time;
        const char* name;
    } cases[] = {
        {kMorning, "2026121390504.xml"},
        {{2026, 12, 13, 23, 59, 59}, "20261213235960.xml"},
        {{2026, 12, 14, 0, 0, 5}, "202612146.xml"},
        {{2026, 12, 13, 14, 30, 5}, "20261213143006.xml"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SystemLogName(c.time), c.name);
}

TEST(NumberedName, PutsTheCountBeforeTheExtensionSoTheNamesKeepTheirOrder) {
    EXPECT_EQ(NumberedName("2026121390504.xml", 0), "2026121390504.xml");
    EXPECT_EQ(NumberedName("2026121390504.xml", 1), "2026121390504_001.xml");
    EXPECT_EQ(NumberedName("120261213090503_.XML", 12), "120261213090503__012.XML");
    EXPECT_EQ(NumberedName("noextension", 3), "noextension_003");
    // In name order, as the log viewer lists them.
    std::vector<std::string> names;
    for (const int count : {0, 1, 2, 9, 10, 11, 100, 999})
        names.push_back(NumberedName("2026121390504.xml", count));
    names.push_back("2026121390505.xml");
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
}

TEST(ConsoleMessageCounter, RunsTo9001ThenStartsAgainAtTwo) {
    ConsoleMessageCounter counter;
    EXPECT_EQ(counter.Next(), 1);
    for (int i = 2; i < 9001; ++i)
        counter.Next();
    EXPECT_EQ(counter.Next(), 9001);
    EXPECT_EQ(counter.Next(), 2);
}

TEST(CounterRecordName, PutsTheCounterFirst) {
    EXPECT_EQ(CounterRecordName(1, {2026, 12, 13, 14, 30, 5}), "120261213143005_.XML");
    EXPECT_EQ(CounterRecordName(9001, kMorning), "900120261213090503_.XML");
}

TEST(MessageApiNames, GiveThePartsConsecutiveTimeNumbers) {
    EXPECT_EQ(MessageApiNames(42, {2026, 12, 13, 2, 30, 5}, 3),
              (std::vector<std::string>{"4220261213023005.xml", "422026121323006.xml",
                                        "422026121323007.xml"}));
    EXPECT_EQ(MessageApiNames(9999, {2026, 12, 13, 23, 59, 59}, 2),
              (std::vector<std::string>{"999920261213235959.xml", "999920261213235960.xml"}));
}

}  // namespace
}  // namespace tolvo
