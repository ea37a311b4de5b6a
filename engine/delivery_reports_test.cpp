#include "engine/delivery_reports.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include "common/delivery_state.h"
#include "common/log_day_count.h"
#include "common/testing/temp_folder.h"
#include "common/time_text.h"
#include "common/xml_file.h"
#include "engine/engine_reporter.h"
#include "engine/engine_state.h"
#include "sms_modem/pdu/pdu.h"

namespace tolvo::engine {
namespace {

constexpr std::int64_t kSent = 1798200000;

TEST(SameRecipient, ComparesInternationalAndNationalForms) {
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"+491711234567", "+491711234567", true}, {"+491711234567", "00491711234567", true},
        {"+491711234567", "01711234567", true},   {"01711234567", "+491711234567", true},
        {"491711234567", "491711234567", true},   {"+491711234567", "+491711234568", false},
        {"+491711234567", "01711234568", false},  {"+491711234567", "+441711234567", false},
        {"+491711234567", "4567", false},  // too few digits to say
        {"01711234567", "01711234567", true},     {"", "", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SameRecipient(c.a, c.b), c.same) << c.a << " / " << c.b;
}

TEST(AwaitingReports, FindsTheNewestPartWithinItsLifetimeAcrossARestart) {
    const TempFolder data;
    const std::string path = data / ".reports";
    {
        AwaitingReports index;
        ASSERT_EQ(index.Load(path, kSent), "");
        ASSERT_EQ(index.Add({{kSent, 7, 1, 1, "+491711234567", "old.xml"}}, kSent), "");
        ASSERT_EQ(index.Add({{kSent + 60, 7, 1, 2, "+491711234567", "new.xml"},
                             {kSent + 60, 8, 2, 2, "+491711234567", "new.xml"},
                             {kSent + 61, 7, 1, 1, "+447700900123", "other.xml"}},
                            kSent + 60),
                  "");
    }
    std::filesystem::path file(path);
    {  // a line that is no part is skipped
        std::ofstream(file, std::ios::app) << "garbage line\n12 x 1 1 +49 a.xml\n";
    }
    AwaitingReports index;
    ASSERT_EQ(index.Load(path, kSent + 120), "");
    EXPECT_EQ(index.size(), 4u);
    const struct {
        int reference;
        const char* recipient;
        std::int64_t now;
        const char* record;  // nullptr: no match
        int part;
    } cases[] = {
        {7, "+491711234567", kSent + 120, "new.xml", 1},
        {7, "01711234567", kSent + 120, "new.xml", 1},
        {8, "+491711234567", kSent + 120, "new.xml", 2},
        {7, "+447700900123", kSent + 120, "other.xml", 1},
        {9, "+491711234567", kSent + 120, nullptr, 0},
        {8, "+447700900123", kSent + 120, nullptr, 0},
        {7, "+491711234567", kSent + 60 + kReportLifetimeSeconds + 1, nullptr, 0},
    };
    for (const auto& c : cases) {
        const auto found = index.Find(c.reference, c.recipient, c.now);
        ASSERT_EQ(found.has_value(), c.record != nullptr) << c.reference << " " << c.recipient;
        if (!found) continue;
        EXPECT_EQ(found->record, c.record);
        EXPECT_EQ(found->part, c.part);
    }
    // Loaded after the lifetime, the file is rewritten without the expired parts.
    AwaitingReports later;
    ASSERT_EQ(later.Load(path, kSent + 61 + kReportLifetimeSeconds), "");
    EXPECT_EQ(later.size(), 1u);
    EXPECT_EQ(FileText(path), std::to_string(kSent + 61) + " 7 1 1 +447700900123 other.xml\n");
}

TEST(AwaitingReports, StaysBounded) {
    const TempFolder data;
    AwaitingReports index;
    ASSERT_EQ(index.Load(data / ".reports", kSent), "");
    std::vector<AwaitingPart> parts;
    for (std::size_t i = 0; i <= kMaxAwaitingParts; ++i)
        parts.push_back({kSent, static_cast<int>(i % 256), 1, 1, "+4917" + std::to_string(i),
                         "r" + std::to_string(i) + ".xml"});
    ASSERT_EQ(index.Add(parts, kSent), "");
    EXPECT_LE(index.size(), kMaxAwaitingParts);
    // The newest stay.
    EXPECT_TRUE(index.Find(static_cast<int>(kMaxAwaitingParts % 256),
                           "+4917" + std::to_string(kMaxAwaitingParts), kSent));
    AwaitingReports again;
    ASSERT_EQ(again.Load(data / ".reports", kSent), "");
    EXPECT_EQ(again.size(), index.size());
}

class RecordStatusReportTest : public ::testing::Test {
  protected:
    RecordStatusReportTest() : reporter_(data_.path(), clock_) {
        state_.installFolder = data_.path();
        state_.portKey = "COM1";
        state_.folders.sentLog = data_.MakeFolder("gLogs/PortCOM1/OUT");
        state_.folders.deliveryReports = data_.MakeFolder("gLogs/PortCOM1/Rpt");
        state_.folders.awaitingReports = data_.MakeFolder("Msgs/PortCOM1") + "/.reports";
    }

    static std::string Report(int reference, const std::string& recipient, int status,
                              std::int64_t dischargeUtc = kSent + 30) {
        const Result<std::string> hex = pdu::EncodeStatusReport({.messageReference = reference,
                                                                 .recipient = recipient,
                                                                 .serviceCentreUtc = kSent + 1,
                                                                 .dischargeUtc = dischargeUtc,
                                                                 .status = status});
        EXPECT_TRUE(hex.ok());
        return hex ? *hex : std::string();
    }

    pugi::xml_node Record(const std::string& name) {
        auto read = ReadXmlFile(state_.folders.deliveryReports + "/" + name);
        EXPECT_TRUE(read.ok()) << name << ": " << (read ? "" : read.error());
        if (!read) return {};
        document_ = std::move(read).value();
        return document_.root();
    }

    std::vector<std::string> RecordNames() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(state_.folders.deliveryReports)) {
            // Not the day counts beside the records.
            if (!e.path().filename().string().starts_with("."))
                names.push_back(e.path().filename());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    TempFolder data_;
    FixedClock clock_{{2026, 12, 24, 10, 11, 12}};
    EngineState state_;
    EngineReporter reporter_;
    XmlDocument document_;
};

TEST_F(RecordStatusReportTest, AMessageIsDeliveredWhenEveryPartIsAndFailedWhenOneFails) {
    struct Step {
        int part;  // 1-based; the reference is 40 + part
        int status;
        const char* state;  // DlvState after the step
    };
    const struct {
        const char* name;
        int parts;
        std::vector<Step> steps;
        std::vector<const char*> partStates;  // at the end
    } cases[] = {
        {"OnePartDelivered", 1, {{1, 0x00, "Delivered"}}, {"Delivered"}},
        {"OnePartTemporaryThenDelivered",
         1,
         {{1, 0x21, "Pending"}, {1, 0x00, "Delivered"}},
         {"Delivered"}},
        {"OnePartPermanent", 1, {{1, 0x41, "Failed"}}, {"Failed"}},
        {"OnePartTemporaryNoMoreTries", 1, {{1, 0x62, "Failed"}}, {"Failed"}},
        {"ThreePartsOutOfOrder",
         3,
         {{3, 0x00, "Pending"}, {1, 0x00, "Pending"}, {2, 0x00, "Delivered"}},
         {"Delivered", "Delivered", "Delivered"}},
        {"ThreePartsOneLost",
         3,
         {{1, 0x00, "Pending"}, {3, 0x00, "Pending"}},
         {"Delivered", "Pending", "Delivered"}},
        {"ThreePartsOneFailed",
         3,
         {{1, 0x00, "Pending"}, {2, 0x45, "Failed"}, {3, 0x00, "Failed"}},
         {"Delivered", "Failed", "Delivered"}},
        // A temporary status that comes after the final one leaves the final one.
        {"LateTemporaryAfterFinal",
         1,
         {{1, 0x00, "Delivered"}, {1, 0x20, "Delivered"}},
         {"Delivered"}},
    };
    int message = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dest = "+49171000" + std::to_string(1000 + message);
        const std::string name = std::string(c.name) + ".xml";
        ++message;
        std::vector<int> refs;
        for (int p = 1; p <= c.parts; ++p)
            refs.push_back(40 + p);
        NoteSentForReports(state_, reporter_, dest, "text of " + name, name, refs, kSent);
        EXPECT_STREQ(Record(name).child_value("DlvState"), "Pending");
        for (const Step& step : c.steps) {
            ASSERT_TRUE(RecordStatusReport(state_, reporter_,
                                           Report(40 + step.part, dest, step.status), kSent + 60));
            EXPECT_STREQ(Record(name).child_value("DlvState"), step.state) << step.part;
        }
        const pugi::xml_node record = Record(name);
        EXPECT_STREQ(record.child_value("Dest"), dest.c_str());
        EXPECT_STREQ(record.child_value("MsgTxt"), ("text of " + name).c_str());
        std::vector<std::string> states;
        for (pugi::xml_node part = record.child("Part"); part; part = part.next_sibling("Part"))
            states.push_back(part.child_value("State"));
        EXPECT_EQ(states, std::vector<std::string>(c.partStates.begin(), c.partStates.end()));
    }
}

// Each message is counted once, on the day it became delivered or failed: not while pending,
// not again for a duplicate or a later part's report.
TEST_F(RecordStatusReportTest, AMessageIsCountedOnceWhenItBecomesFinal) {
    const std::string& folder = state_.folders.deliveryReports;
    const LocalTime today = LocalTimeAt(time(nullptr));
    const auto counts = [&] {
        return std::pair{LogRecordsOfDay(folder, today, kDeliveredState).value_or(0),
                         LogRecordsOfDay(folder, today, kFailedState).value_or(0)};
    };
    NoteSentForReports(state_, reporter_, "+491711234567", "one", "a.xml", {1}, kSent);
    NoteSentForReports(state_, reporter_, "+491711234567", "two", "b.xml", {2, 3}, kSent);
    NoteSentForReports(state_, reporter_, "+491711234567", "busy", "c.xml", {4}, kSent);
    const struct {
        int reference;
        int status;
        std::pair<size_t, size_t> counts;  // delivered, failed
    } steps[] = {
        {1, 0x00, {1, 0}},  // a.xml delivered
        {1, 0x00, {1, 0}},  // the same report again
        {2, 0x00, {1, 0}},  // b.xml part 1: still pending
        {4, 0x21, {1, 0}},  // c.xml: a temporary status
        {3, 0x41, {1, 1}},  // b.xml part 2 failed: the message failed
        {4, 0x00, {2, 1}},  // c.xml delivered at last
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.reference);
        ASSERT_TRUE(RecordStatusReport(
            state_, reporter_, Report(step.reference, "+491711234567", step.status), kSent + 60));
        EXPECT_EQ(counts(), step.counts);
    }
}

TEST_F(RecordStatusReportTest, UnmatchedUnreadableAndDuplicateReportsAreRecordedOnce) {
    NoteSentForReports(state_, reporter_, "+491711234567", "hello", "sent.xml", {9}, kSent);
    const std::string delivered = Report(9, "01711234567", 0x00);
    ASSERT_TRUE(RecordStatusReport(state_, reporter_, delivered, kSent + 60));
    clock_.Set({2026, 12, 24, 11, 0, 0});
    ASSERT_TRUE(RecordStatusReport(state_, reporter_, delivered, kSent + 70));  // duplicate
    const std::string reportTime = Record("sent.xml").child_value("RptTime");
    EXPECT_EQ(reportTime, Record("sent.xml").child_value("LogTime"));

    const std::string unmatched = Report(10, "+491711234567", 0x00);
    const std::string unreadable = "00062A0B9194";
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(RecordStatusReport(state_, reporter_, unmatched, kSent + 80));
        ASSERT_TRUE(RecordStatusReport(state_, reporter_, unreadable, kSent + 80));
        // The same report with another service centre field (a +CDS of the listed one).
        ASSERT_TRUE(
            RecordStatusReport(state_, reporter_, "0491947101" + unmatched.substr(2), kSent + 80));
    }
    const std::vector<std::string> names = RecordNames();
    ASSERT_EQ(names.size(), 3u);
    int unmatchedRecords = 0;
    for (const std::string& name : names) {
        if (name == "sent.xml") continue;
        ++unmatchedRecords;
        const pugi::xml_node record = Record(name);
        EXPECT_STREQ(record.child_value("DlvState"), "Unmatched") << name;
        EXPECT_NE(std::string(record.child_value("Pdu")), "") << name;
    }
    EXPECT_EQ(unmatchedRecords, 2);
    EXPECT_STREQ(Record("sent.xml").child_value("DlvState"), "Delivered");
    // What the other programs read of it.
    EXPECT_EQ(DeliveryStateOf(data_.path() + "/", "COM1", "sent.xml"), "Delivered");
    EXPECT_EQ(DeliveryStateOf(data_.path() + "/", "COM1", "none.xml"), std::nullopt);
    EXPECT_EQ(DeliveryStateOf(data_.path() + "/", "COM1", "../Rpt/sent.xml"), std::nullopt);
}

TEST_F(RecordStatusReportTest, MatchesAfterARestartAndRebuildsARemovedRecord) {
    NoteSentForReports(state_, reporter_, "+491711234567", "hello", "sent.xml", {200, 201}, kSent);
    std::filesystem::remove(state_.folders.deliveryReports + "/sent.xml");
    state_.awaitingReports = AwaitingReports();  // a new engine reads the index again
    ASSERT_TRUE(RecordStatusReport(state_, reporter_, Report(201, "+491711234567", 0), kSent + 9));
    const pugi::xml_node record = Record("sent.xml");
    EXPECT_STREQ(record.child_value("DlvState"), "Pending");
    EXPECT_STREQ(record.child_value("MsgRef"), "-1 201");
    EXPECT_STREQ(record.child("Part").next_sibling("Part").child_value("State"), "Delivered");
}

// The delivery report's event program hears each report once it is recorded, matched or not,
// with the delivery record and its state.
TEST_F(RecordStatusReportTest, EachRecordedReportRunsTheReportProgram) {
    const std::string out = data_ / "events";
    const std::string program = data_.Write("report.sh",
                                            "#!/bin/sh\nprintf '%s|%s|%s|%s|%s\\n' "
                                            "\"$1\" \"$2\" \"$3\" \"$4\" "
                                            "\"$TOLVO_DETAIL\" >> " +
                                                out + "\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    EventProgramSettings programs;
    programs.report = program;
    state_.events = std::make_shared<EventPrograms>(programs, reporter_);

    NoteSentForReports(state_, reporter_, "+491711234567", "hello", "sent.xml", {9}, kSent);
    ASSERT_TRUE(RecordStatusReport(state_, reporter_, Report(9, "+491711234567", 0), kSent + 9));
    ASSERT_TRUE(RecordStatusReport(state_, reporter_, Report(77, "+491711234567", 0), kSent + 9));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::string lines;
    while (std::chrono::steady_clock::now() < deadline) {
        state_.events->Poll();
        std::ifstream file(out);
        lines.assign(std::istreambuf_iterator<char>(file), {});
        if (std::count(lines.begin(), lines.end(), '\n') == 2 && state_.events->Running() == 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const std::string folder = state_.folders.deliveryReports;
    EXPECT_NE(lines.find("report|COM1|+491711234567|" + folder + "/sent.xml|Delivered\n"),
              std::string::npos)
        << lines;
    EXPECT_NE(lines.find("report|COM1|+491711234567|" + folder + "/Unmatched"), std::string::npos)
        << lines;
    EXPECT_NE(lines.find("|Unmatched\n"), std::string::npos) << lines;
}

}  // namespace
}  // namespace tolvo::engine
