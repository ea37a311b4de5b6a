// Figures of the shared data store: records written and read per second, and the cost of one
// case-insensitive name resolve in a folder of 10,000 files.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "common/paths.h"
#include "common/program_info.h"
#include "common/records.h"
#include "common/testing/temp_folder.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

const tolvo::RecordFields kFields{"+491701234567", "Your parcel arrives today between 10 and 12.",
                                  "2026-12-13 09:05:03"};

double WriteRecords(const std::string& folder, tolvo::RecordKind kind, int count) {
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
        const auto written = tolvo::WriteRecord(folder, std::to_string(i) + ".xml", kind, kFields);
        if (!written.ok()) {
            std::fprintf(stderr, "write failed: %s\n", written.error().c_str());
            return 0;
        }
    }
    return count / SecondsSince(start);
}

double ReadRecords(const std::string& folder) {
    const auto start = Clock::now();
    const auto names = tolvo::ListXmlFiles(folder);
    size_t bytes = 0;
    for (const std::string& name : names) {
        bytes += tolvo::ReadQueuedRecord(folder + "/" + name).text.size();
    }
    const double seconds = SecondsSince(start);
    return bytes > 0 ? static_cast<double>(names.size()) / seconds : 0;
}

double MicrosecondsPerResolve(const std::string& root, const std::string& relative, int rounds) {
    const auto start = Clock::now();
    size_t length = 0;
    for (int i = 0; i < rounds; ++i)
        length += tolvo::ResolvePath(root, relative).size();
    return length > 0 ? SecondsSince(start) * 1e6 / rounds : 0;
}

}  // namespace

constexpr const char* kHelp =
    "usage: store_bench [LOG_RECORDS [QUEUED_RECORDS]]\n"
    "       store_bench --help | --version\n"
    "Prints the data store's figures: log records written (default 20000), queued records\n"
    "written and flushed (default 2000), records listed and read, and the case-insensitive\n"
    "resolve of a name in a folder of 10,000 files.\n"
    "Exit status: 0 figures printed.\n"
    "Files: a temporary folder under TMPDIR, removed at the end.\n"
    "Environment: TMPDIR; TOLVOSMS_HOME and TOLVOSMS_ALERTS are not read.\n";

int main(int argc, char** argv) {
    if (const std::optional<int> status =
            tolvo::AnswerInfoRequest(argc, argv, "store_bench", kHelp)) {
        return *status;
    }
    const int logCount = argc > 1 ? std::stoi(argv[1]) : 20000;
    const int queuedCount = argc > 2 ? std::stoi(argv[2]) : 2000;
    const tolvo::TempFolder root;
    const std::string logs = root.MakeFolder("gLogs/PortCOM1/OUT");
    const std::string queue = root.MakeFolder("Msgs/PortCOM1/OUT");

    std::printf("log records written (not flushed): %10.0f per second (%d records)\n",
                WriteRecords(logs, tolvo::RecordKind::SentLog, logCount), logCount);
    std::printf("queued records written (flushed):  %10.0f per second (%d records)\n",
                WriteRecords(queue, tolvo::RecordKind::Queued, queuedCount), queuedCount);
    std::printf("records listed and read:           %10.0f per second (%d records)\n",
                ReadRecords(logs), logCount);

    const std::string big = root.MakeFolder("big");
    for (int i = 0; i < 10000; ++i)
        root.Write("big/Record" + std::to_string(i) + ".xml", "");
    std::printf(
        "resolve in a folder of 10,000 files: exact name %8.1f us, other case %8.1f us, "
        "missing name %8.1f us\n",
        MicrosecondsPerResolve(root.path(), "big/Record5000.xml", 2000),
        MicrosecondsPerResolve(root.path(), "BIG/record5000.XML", 200),
        MicrosecondsPerResolve(root.path(), "big/NoSuchRecord.xml", 200));
    return 0;
}
