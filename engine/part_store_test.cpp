#include "engine/part_store.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/atomic_file.h"
#include "common/testing/temp_folder.h"

namespace tolvo::engine {
namespace {

constexpr std::int64_t kNow = 1'800'000'000;

sms::Concatenation Part(int part, int parts = 3, int reference = 5) {
    return {reference, false, part, parts};
}

TEST(PartStore, HoldsEachPartOnceAndFindsItsMessageAgain) {
    TempFolder temp;
    PartStore store(temp / "Msgs/PortCOM1/.incomplete");  // made when the first part comes
    ASSERT_TRUE(std::filesystem::create_directories(temp / "Msgs/PortCOM1"));
    // Any bytes of a text or sender survive: line breaks, a NUL, non-ASCII.
    const std::string sender = "Shop\n/../x";
    const std::string text = std::string("line\none\0two", 12) + " \xC3\xA9";
    EXPECT_EQ(*store.Hold(sender, Part(3), text, kNow), HoldOutcome::Held);
    EXPECT_EQ(*store.Hold(sender, Part(1), "first", kNow + 50), HoldOutcome::Held);
    EXPECT_EQ(*store.Hold(sender, Part(1), "first", kNow + 60), HoldOutcome::Repeat);
    EXPECT_EQ(*store.Hold(sender, Part(1), "other", kNow + 60), HoldOutcome::Conflict);
    // Another reference, 16-bit reference or parts count is another message.
    EXPECT_EQ(*store.Hold(sender, {5, true, 1, 3}, "wide", kNow), HoldOutcome::Held);
    EXPECT_EQ(*store.Hold(sender, Part(1, 2), "two", kNow), HoldOutcome::Held);

    const std::optional<HeldMessage> found = store.Find(sender, Part(2));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->sender, sender);
    EXPECT_EQ(found->firstHeld, kNow);  // from the first part held
    EXPECT_EQ(found->count, 3);
    EXPECT_FALSE(found->Complete());
    EXPECT_EQ(found->Missing(), std::vector<int>{2});
    EXPECT_EQ(found->Text(), "first[part 2 of 3 missing]" + text);

    const PartStore::Listing listing = store.List();
    EXPECT_EQ(listing.messages.size(), 3u);
    EXPECT_TRUE(listing.unreadable.empty());
    for (const HeldMessage& message : listing.messages)
        EXPECT_EQ(FolderOf(message.file), store.folder());  // no sender becomes a path

    EXPECT_EQ(*store.Hold(sender, Part(2), "-", kNow), HoldOutcome::Held);
    const std::optional<HeldMessage> whole = store.Find(sender, Part(2));
    ASSERT_TRUE(whole);
    EXPECT_TRUE(whole->Complete());
    EXPECT_EQ(whole->Text(), "first-" + text);
    ASSERT_TRUE(store.Remove(*whole));
    EXPECT_FALSE(store.Find(sender, Part(2)));
    EXPECT_EQ(store.List().messages.size(), 2u);
}

TEST(PartStore, AFileThatIsNoHeldMessageIsSetAsideOnce) {
    TempFolder temp;
    PartStore store(temp.path());
    ASSERT_EQ(*store.Hold("+4915001", Part(1), "kept", kNow), HoldOutcome::Held);
    const struct {
        const char* name;
        const char* content;
    } cases[] = {
        {"a.held", "something else\n"},
        {"b.held", "tolvo held message 1\nsender 2b\nreference 5\ncount 3\nheld 1\npart 4 41\n"},
        {"c.held", "tolvo held message 1\nsender 2b\nreference 5\ncount 3\nheld 1\n"},
        {"d.held", "tolvo held message 1\nsender 2g\nreference 5\ncount 3\nheld 1\npart 1 41\n"},
    };
    for (const auto& c : cases)
        ASSERT_TRUE(
            WriteFileAtomic(temp / c.name, c.content, Durability::Unflushed, Existing::Replace));
    const PartStore::Listing listing = store.List();
    ASSERT_EQ(listing.messages.size(), 1u);
    EXPECT_EQ(listing.messages[0].texts.at(1), "kept");
    EXPECT_EQ(listing.unreadable,
              (std::vector<std::string>{
                  "a.held (not a held message file): set aside as a.held.unreadable",
                  "b.held (a bad part line): set aside as b.held.unreadable",
                  "c.held (a field is missing): set aside as c.held.unreadable",
                  "d.held (a sender that is not hex): set aside as d.held.unreadable"}));
    for (const auto& c : cases)
        EXPECT_TRUE(PathExists(temp / (std::string(c.name) + ".unreadable")));
    EXPECT_TRUE(store.List().unreadable.empty());  // said once
}

TEST(HeldMessage, WaitsAnHourByTheComputersClock) {
    HeldMessage message;
    message.firstHeld = kNow;
    const struct {
        std::int64_t now;
        bool overdue;
    } cases[] = {
        {kNow, false},
        {kNow + kIncompleteWaitSeconds - 1, false},
        {kNow + kIncompleteWaitSeconds, true},
        {kNow - kIncompleteWaitSeconds, false},     // the clock put back a little
        {kNow - kIncompleteWaitSeconds - 1, true},  // or far: the wait would last too long
    };
    for (const auto& c : cases)
        EXPECT_EQ(message.Overdue(c.now), c.overdue) << c.now - kNow;
}

}  // namespace
}  // namespace tolvo::engine

namespace tolvo::engine {
namespace {

// The SMSC time stamp of the part held first stays with the message, across a restart (a new store
// on the same folder); a file held before stamps were kept reads as before, without one.
TEST(PartStore, KeepsTheFirstPartsSmscTimeAndReadsFilesWithoutIt) {
    TempFolder temp;
    PartStore store(temp / "held");
    ASSERT_TRUE(store.Hold("+49", Part(2), "b", kNow, "2026-12-25T10:00:02+01:00"));
    ASSERT_TRUE(store.Hold("+49", Part(1), "a", kNow, "2026-12-25T10:00:01+01:00"));
    ASSERT_TRUE(store.Hold("+49", Part(3), "c", kNow));
    const PartStore again(temp / "held");
    const std::optional<HeldMessage> found = again.Find("+49", Part(1));
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->Complete());
    EXPECT_EQ(found->smscTime, "2026-12-25T10:00:02+01:00");

    ASSERT_TRUE(store.Hold("+50", Part(1), "x", kNow));
    const std::optional<HeldMessage> unstamped = again.Find("+50", Part(1));
    ASSERT_TRUE(unstamped);
    EXPECT_EQ(unstamped->smscTime, "");
    EXPECT_TRUE(again.List().unreadable.empty());
}

}  // namespace
}  // namespace tolvo::engine
