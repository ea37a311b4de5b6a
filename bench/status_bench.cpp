// tolvoGSM --status beside a sent log, a system log and a delivery report log of 300,000 old
// records each (a busy
// port's month) and a few of today: the time ReadStatusReport takes with the writers' day counts
// (target: under 50 ms), the time it took by listing the folder (a folder without counts), and the
// time retention takes to move the old records into their monthly archives. An argument sets
// another number of records.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/log_day_count.h"
#include "common/record_names.h"
#include "common/records.h"
#include "common/testing/temp_folder.h"
#include "common/time_text.h"
#include "engine/log_retention.h"
#include "engine/status_report.h"

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Old records as the engine leaves them: about 100 bytes each, modified 40 to 70 days ago.
bool WriteOldRecords(const std::string& folder, int records) {
    const time_t old = time(nullptr) - 70 * 86400;
    for (int i = 0; i < records; ++i) {
        char name[40];
        std::snprintf(name, sizeof name, "2026%010d.xml", i);
        const std::string path = folder + "/" + name;
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        const std::string content = "<Msg><Dest>+4915112" + std::to_string(100000 + i) +
                                    "</Dest><LogTime>2026-10-17 09:05:03</LogTime><MsgTxt>"
                                    "Your order has left the store</MsgTxt></Msg>";
        const time_t at = old + static_cast<time_t>(i) * 30 * 86400 / std::max(records, 1);
        const timespec times[2] = {{at, 0}, {at, 0}};
        const bool ok =
            write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size()) &&
            futimens(fd, times) == 0;
        close(fd);
        if (!ok) return false;
    }
    return true;
}

double MedianStatusMs(const std::string& install, int runs, size_t& sentToday,
                      size_t& deliveredToday) {
    std::vector<double> times;
    const tolvo::LocalTime today = tolvo::SystemClock().Now();
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        const auto report = tolvo::engine::ReadStatusReport(install, today);
        times.push_back(MillisecondsSince(start));
        sentToday = report && !report->ports.empty() ? report->ports[0].sentToday : 0;
        deliveredToday = report && !report->ports.empty() ? report->ports[0].deliveredToday : 0;
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int records = argc > 1 ? std::atoi(argv[1]) : 300'000;
    const tolvo::TempFolder install;
    const std::string data = install.MakeFolder("data") + "/";
    install.Write("SetPath.xml", "<SetPath><IOPath>" + data + "</IOPath></SetPath>");
    install.Write("Settings/PortCOM1.xml", "<Settings><Status>Started</Status></Settings>");
    const std::string sent = install.MakeFolder("data/gLogs/PortCOM1/OUT");
    const std::string system = install.MakeFolder("data/gLogs/PortCOM1/SYS");
    const std::string reports = install.MakeFolder("data/gLogs/PortCOM1/Rpt");
    for (const char* kind : {"IN", "Err"}) {
        install.MakeFolder(std::string("data/gLogs/PortCOM1/") + kind);
    }
    auto start = Clock::now();
    if (!WriteOldRecords(sent, records) || !WriteOldRecords(system, records) ||
        !WriteOldRecords(reports, records)) {
        std::fprintf(stderr, "cannot write the records\n");
        return 1;
    }
    std::printf("%d old sent, system log and delivery records each written in %.1f s\n", records,
                MillisecondsSince(start) / 1000);
    const tolvo::LocalTime now = tolvo::SystemClock().Now();
    for (int i = 0; i < 25; ++i) {
        const tolvo::RecordFields fields{"+4915112" + std::to_string(i), "today",
                                         tolvo::GeneralDateTime(now)};
        if (!tolvo::WriteRecord(sent, "today" + std::to_string(i) + ".xml",
                                tolvo::RecordKind::SentLog, fields)
                 .ok() ||
            !tolvo::WriteRecord(system, tolvo::SystemLogName(now), tolvo::RecordKind::SystemLog,
                                fields)
                 .ok()) {
            return 1;
        }
        const std::string delivered = "<Msg><Dest>+49</Dest><DlvState>Delivered</DlvState></Msg>";
        install.Write("data/gLogs/PortCOM1/Rpt/today" + std::to_string(i) + ".xml", delivered);
        tolvo::CountLogRecord(reports, "Delivered");
    }

    size_t counted = 0;
    size_t delivered = 0;
    const double withCounts = MedianStatusMs(install.path(), 21, counted, delivered);
    std::printf(
        "--status with day counts: %.2f ms (median of 21), today sent %zu, delivered %zu "
        "(target: under 50 ms)\n",
        withCounts, counted, delivered);
    std::filesystem::remove_all(sent + "/.count");
    std::filesystem::remove_all(system + "/.count");
    std::filesystem::remove_all(reports + "/.count");
    const double listed = MedianStatusMs(install.path(), 5, counted, delivered);
    std::printf(
        "--status listing the folders (no counts): %.1f ms (median of 5), today sent %zu, "
        "delivered %zu\n",
        listed, counted, delivered);

    start = Clock::now();
    const tolvo::engine::RetentionCount moved = tolvo::engine::RunRetentionPass(sent, 30, now);
    const double seconds = MillisecondsSince(start) / 1000;
    std::printf("retention moved %zu records into %zu monthly archives in %.1f s (%.0f records/s)",
                moved.archived, tolvo::ListArchiveMonths(sent).size(), seconds,
                moved.archived / std::max(seconds, 1e-9));
    std::uintmax_t archiveBytes = 0;
    for (const auto& entry : std::filesystem::directory_iterator(tolvo::ArchiveFolder(sent))) {
        if (entry.is_regular_file()) archiveBytes += entry.file_size();
    }
    std::printf(", archives %.1f MB\n", archiveBytes / 1e6);
    for (const std::string& problem : moved.problems)
        std::printf("problem: %s\n", problem.c_str());
    return moved.problems.empty() ? 0 : 1;
}
