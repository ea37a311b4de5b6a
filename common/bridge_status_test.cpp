#include "common/bridge_status.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "common/testing/temp_folder.h"

namespace tolvo {
namespace {

TEST(BridgeStatus, WrittenAndReadBack) {
    TempFolder home;
    const Result<std::optional<BridgeStatus>> none = ReadBridgeStatus(home.path());
    ASSERT_TRUE(none.ok());
    EXPECT_FALSE(none->has_value());  // no bridge on this machine
    EXPECT_FALSE(ReadBridgeReport(home.path()).has_value());
    BridgeStatus status;
    status.machine = "gw1";
    status.connected = true;
    status.claimed = 12;
    status.resultsPending = 3;
    status.inboxPending = 4;
    status.roundTrips = 99;
    status.rowsSent = 7;
    status.error = "cannot connect: <refused> & gone";
    status.updated = "2026-12-24 12:00:00";
    ASSERT_TRUE(WriteBridgeStatus(home.path(), status).ok());
    const Result<std::optional<BridgeStatus>> read = ReadBridgeStatus(home.path());
    ASSERT_TRUE(read.ok()) << read.error();
    ASSERT_TRUE(read->has_value());
    const BridgeStatus& back = **read;
    EXPECT_EQ(back.machine, "gw1");
    EXPECT_TRUE(back.connected);
    EXPECT_EQ(back.claimed, 12);
    EXPECT_EQ(back.resultsPending, 3);
    EXPECT_EQ(back.inboxPending, 4);
    EXPECT_EQ(back.roundTrips, 99);
    EXPECT_EQ(back.rowsSent, 7);
    EXPECT_EQ(back.error, status.error);
    EXPECT_EQ(back.updated, status.updated);
}

TEST(BridgeStatus, TheLineSaysWhetherTheBridgeRuns) {
    struct Case {
        Liveness state;
        bool connected;
        long inbox;
        std::string error;
        std::string line;
    } cases[] = {
        {Liveness::Running, true, 0, "",
         "Bridge gw1: connected, 5 rows claimed, 1 results pending"},
        {Liveness::Running, false, 2, "cannot connect: refused",
         "Bridge gw1: not connected, 5 rows claimed, 1 results pending, 2 received waiting; last "
         "error: cannot connect: refused"},
        // A killed bridge leaves its last file behind: the lock tells.
        {Liveness::NotRunning, true, 0, "",
         "Bridge gw1: not running, 5 rows claimed, 1 results pending"},
    };
    for (const Case& c : cases) {
        BridgeReport report;
        report.status.machine = "gw1";
        report.status.connected = c.connected;
        report.status.claimed = 5;
        report.status.resultsPending = 1;
        report.status.inboxPending = c.inbox;
        report.status.error = c.error;
        report.process.state = c.state;
        EXPECT_EQ(FormatBridgeLine(report), c.line);
    }
}

TEST(BridgeStatus, ABrokenFileIsSaid) {
    TempFolder home;
    home.Write("PGBridgeStatus.xml", "<PGBridge><Machine>");
    const std::optional<BridgeReport> report = ReadBridgeReport(home.path());
    ASSERT_TRUE(report.has_value());
    EXPECT_NE(report->status.error.find("cannot read"), std::string::npos);
}

}  // namespace
}  // namespace tolvo
