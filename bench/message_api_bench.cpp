// Figures of the message API: OutgoingMessage.Send and IncomingMessage.Read calls per second
// through the C ABI, as a script binding makes them, in a temporary installation.
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/atomic_file.h"
#include "common/program_info.h"
#include "common/testing/temp_folder.h"
#include "message_api/tolvo_message.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Figures {
    int sent = 0;
    int failed = 0;
    double seconds = 0;
};

// Sends `text` again and again for about `seconds`, at most `most` times.
Figures SendFor(const std::string& text, double seconds, int most) {
    tolvoOutgoingMessage* message = tolvoOutgoingMessage_New();
    tolvoOutgoingMessage_SettolvoSMSport(message, "COM3", 4);
    tolvoOutgoingMessage_SetDestinationMobile(message, "+491701234567", 13);
    tolvoOutgoingMessage_SetMessageText(message, text.data(), text.size());
    Figures figures;
    const auto start = Clock::now();
    while (figures.sent + figures.failed < most) {
        if (tolvoOutgoingMessage_Send(message) == 1) {
            ++figures.sent;
        } else {
            ++figures.failed;
        }
        figures.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (figures.seconds >= seconds) break;
    }
    tolvoOutgoingMessage_Free(message);
    return figures;
}

// Reads with AutoDelete for about `seconds`, at most `most` times, while `waiting` records wait
// in the IN folder: a new record takes the place of each one read, after the others in name
// order as an engine's next record does. Only the time inside Read is counted.
Figures ReadFor(const tolvo::TempFolder& install, const std::string& port, int waiting,
                double seconds, int most) {
    const std::string in = install.MakeFolder("data/Msgs/Port" + port + "/IN");
    const auto put = [&](int n) {
        const std::string record = "<Msg><Dest>+491701234567</Dest><MsgTxt>Message " +
                                   std::to_string(n) +
                                   "</MsgTxt><MsgTime>2026-12-13 09:05:03</MsgTime></Msg>";
        return tolvo::WriteFileAtomic(in + "/" + std::to_string(100000000 + n) + ".xml", record,
                                      tolvo::Durability::Unflushed, tolvo::Existing::Replace)
            .ok();
    };
    Figures figures;
    int next = 0;
    for (; next < waiting; ++next) {
        if (!put(next)) return {0, 1, 1};
    }
    tolvoIncomingMessage* message = tolvoIncomingMessage_New();
    tolvoIncomingMessage_SettolvoSMSport(message, port.data(), port.size());
    tolvoIncomingMessage_SetAutoDelete(message, 1);
    while (figures.sent + figures.failed < most && figures.seconds < seconds) {
        const auto start = Clock::now();
        const bool read = tolvoIncomingMessage_Read(message) == 1;
        figures.seconds += std::chrono::duration<double>(Clock::now() - start).count();
        ++(read ? figures.sent : figures.failed);
        if (!put(next++)) break;
    }
    tolvoIncomingMessage_Free(message);
    return figures;
}

long PeakKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// How much the peak resident memory grows while Read meets a 200 MB record (sparse: cheap to
// make, as costly to read as any other); false when Read took it for a message.
bool MeasureHugeRecord(const tolvo::TempFolder& install) {
    const std::string record =
        install.Write("data/Msgs/PortCOM5/IN/1.xml", "<Msg><Dest>+1</Dest><MsgTxt>");
    if (truncate(record.c_str(), 200 << 20) != 0) return false;
    tolvoIncomingMessage* message = tolvoIncomingMessage_New();
    tolvoIncomingMessage_SettolvoSMSport(message, "COM5", 4);
    const long before = PeakKb();
    const bool read = tolvoIncomingMessage_Read(message) == 1;
    std::printf("  Read, one record of 200 MB: peak resident memory grew by %ld MB (%s)\n",
                (PeakKb() - before) / 1024, read ? "read" : "refused");
    tolvoIncomingMessage_Free(message);
    return !read;
}

void Print(const char* what, const Figures& figures, const char* done = "sent") {
    std::printf("%-44s %9.0f calls/s  (%d %s, %d failed in %.2f s)\n", what,
                (figures.sent + figures.failed) / figures.seconds, figures.sent, done,
                figures.failed, figures.seconds);
}

// One installation in a fresh folder under TMPDIR; false when a Send failed.
bool MeasureIn(const char* where, double seconds) {
    tolvo::TempFolder install;
    const std::string data = install / "data/";
    install.MakeFolder("data");
    install.Write("SetPath.xml", "<SetPath><IOPath>" + data + "</IOPath></SetPath>");
    setenv("TOLVOSMS_HOME", install.path().c_str(), 1);
    std::printf("%s (%s)\n", where, install.path().c_str());
    const Figures one = SendFor("Your parcel arrives today between 10 and 12.", seconds, 100000);
    Print("  Send, one record (44 characters)", one);
    const Figures three = SendFor(std::string(300, 'x'), seconds, 50000);
    Print("  Send, three parts (300 characters)", three);
    const Figures few = ReadFor(install, "COM3", 100, seconds, 100000);
    Print("  Read, 100 records waiting", few, "read");
    const Figures many = ReadFor(install, "COM4", 20000, seconds, 100000);
    Print("  Read, 20,000 records waiting", many, "read");
    const bool refused = MeasureHugeRecord(install);
    return one.failed == 0 && three.failed == 0 && few.failed == 0 && many.failed == 0 && refused;
}

}  // namespace

constexpr const char* kHelp =
    "usage: message_api_bench [SECONDS]\n"
    "       message_api_bench --help | --version\n"
    "Prints how many OutgoingMessage.Send calls per second the C ABI of the message API\n"
    "makes in SECONDS (default 2) on the disk of TMPDIR, and in memory (/dev/shm) when\n"
    "there is one; then how many IncomingMessage.Read calls (AutoDelete on) it makes while\n"
    "100 and while 20,000 records wait in the IN folder, and how much memory a Read takes\n"
    "that meets a record of 200 MB.\n"
    "Exit status: 0 figures printed; 1 a Send or a Read failed, or the 200 MB record was\n"
    "read as a message.\n"
    "Files: temporary installations under TMPDIR, removed at the end.\n"
    "Environment: TMPDIR; TOLVOSMS_HOME is set for the API to the temporary installation;\n"
    "TOLVOSMS_ALERTS is not read.\n";

int main(int argc, char** argv) {
    if (const std::optional<int> status =
            tolvo::AnswerInfoRequest(argc, argv, "message_api_bench", kHelp)) {
        return *status;
    }
    const double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
    std::printf(
        "OutgoingMessage.Send and IncomingMessage.Read through the C ABI (targets: at least 5,000 "
        "Send calls/s; Read with 20,000 waiting within 20%% of Read with 100 waiting)\n");
    // Every queued record is flushed to disk (file and folder) before it appears, so on a disk
    // the figure is the disk's flush rate; in memory it is the cost of the API itself.
    bool ok = MeasureIn("on the disk of TMPDIR", seconds);
    if (tolvo::IsDirectory("/dev/shm")) {
        setenv("TMPDIR", "/dev/shm", 1);
        ok = MeasureIn("in memory, /dev/shm", seconds) && ok;
    }
    return ok ? 0 : 1;
}
