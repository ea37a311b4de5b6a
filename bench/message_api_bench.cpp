// Figures of the message API: OutgoingMessage.Send calls per second through the C ABI, as a
// script binding makes them, into a temporary installation.
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/atomic_file.h"
#include "common/program_info.h"
#include "common/temp_folder.h"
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

void Print(const char* what, const Figures& figures) {
    std::printf("%-44s %9.0f calls/s  (%d sent, %d failed in %.2f s)\n", what,
                (figures.sent + figures.failed) / figures.seconds, figures.sent, figures.failed,
                figures.seconds);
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
    return one.failed == 0 && three.failed == 0;
}

}  // namespace

constexpr const char* kHelp =
    "usage: message_api_bench [SECONDS]\n"
    "       message_api_bench --help | --version\n"
    "Prints how many OutgoingMessage.Send calls per second the C ABI of the message API\n"
    "makes in SECONDS (default 2) on the disk of TMPDIR, and in memory (/dev/shm) when\n"
    "there is one.\n"
    "Exit status: 0 figures printed; 1 a Send failed.\n"
    "Files: temporary installations under TMPDIR, removed at the end.\n"
    "Environment: TMPDIR; TOLVOSMS_HOME is set for the API to the temporary installation;\n"
    "TOLVOSMS_ALERTS is not read.\n";

int main(int argc, char** argv) {
    if (const std::optional<int> status =
            tolvo::AnswerInfoRequest(argc, argv, "message_api_bench", kHelp)) {
        return *status;
    }
    const double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
    std::printf("OutgoingMessage.Send through the C ABI (target: at least 5,000 calls/s)\n");
    // Every queued record is flushed to disk (file and folder) before it appears, so on a disk
    // the figure is the disk's flush rate; in memory it is the cost of the API itself.
    bool ok = MeasureIn("on the disk of TMPDIR", seconds);
    if (tolvo::IsDirectory("/dev/shm")) {
        setenv("TMPDIR", "/dev/shm", 1);
        ok = MeasureIn("in memory, /dev/shm", seconds) && ok;
    }
    return ok ? 0 : 1;
}
