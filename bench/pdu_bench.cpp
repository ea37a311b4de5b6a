// Figures of the PDU codec: single-part PDUs encoded and decoded per second.
#include <time.h>

#include <cstdio>
#include <string>

#include "common/program_info.h"
#include "sms_modem/pdu/pdu.h"

namespace {

using namespace tolvo::pdu;

constexpr int kRounds = 1'000'000;

// CPU time of this thread: the figures then do not depend on what else the machine runs.
double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// PDUs per second for one request, or 0 when encoding fails.
double EncodeRate(const SubmitRequest& request) {
    std::size_t sink = 0;
    const double start = ThreadSeconds();
    for (int i = 0; i < kRounds; ++i) {
        auto pdus = EncodeSubmit(request);
        if (!pdus.ok()) {
            std::fprintf(stderr, "encode failed: %s\n", pdus.error().c_str());
            return 0;
        }
        sink += pdus->front().hex.size();
    }
    const double rate = kRounds / (ThreadSeconds() - start);
    if (sink == 0) std::puts("");
    return rate;
}

double DecodeRate(const std::string& hex) {
    std::size_t sink = 0;
    const double start = ThreadSeconds();
    for (int i = 0; i < kRounds; ++i) {
        auto decoded = Decode(hex, true);
        if (!decoded.ok()) {
            std::fprintf(stderr, "decode failed: %s\n", decoded.error().c_str());
            return 0;
        }
        sink += decoded->text.size();
    }
    const double rate = kRounds / (ThreadSeconds() - start);
    if (sink == 0) std::puts("");
    return rate;
}

std::string DeliverHex(const std::string& from, const std::string& text) {
    auto hex = EncodeDeliver({.from = from,
                              .text = text,
                              .smsc = "+491710760000",
                              .timestampUtc = 1797500000,
                              .timezoneQuarterHours = 4});
    return hex.ok() ? *hex : std::string();
}

void Report(const char* what, double rate) {
    std::printf("%-58s %12.0f PDUs/s%s\n", what, rate, rate >= 1e6 ? "" : "  (below 1,000,000)");
}

}  // namespace

constexpr const char* kHelp =
    "usage: pdu_bench\n"
    "       pdu_bench --help | --version\n"
    "Prints how many PDUs the codec encodes and decodes per second of CPU time (GSM 7-bit\n"
    "and UCS2, single-part messages).\n"
    "Exit status: 0 figures printed.\n"
    "Files: none. Environment: none is read (TOLVOSMS_HOME and TOLVOSMS_ALERTS neither).\n";

int main(int argc, char** argv) {
    if (const std::optional<int> status =
            tolvo::AnswerInfoRequest(argc, argv, "pdu_bench", kHelp)) {
        return *status;
    }
    const std::string gsm = "Your parcel arrives today between 10 and 12. Reply STOP to end.";
    const std::string full = std::string(150, 'x') + "[€]";  // 156 septets, escapes included
    const std::string ucs2 = "Ваша посылка прибудет сегодня между 10 и 12 часами 😀";

    std::printf("PDU codec, %d rounds each, single-part messages, per second of CPU time\n",
                kRounds);
    Report("encode SMS-SUBMIT, GSM 7-bit, 63 characters",
           EncodeRate({.to = "+491711234567", .text = gsm}));
    Report("encode SMS-SUBMIT, GSM 7-bit, 156 septets, validity",
           EncodeRate({.to = "+491711234567", .text = full, .validityMinutes = 1440}));
    Report("encode SMS-SUBMIT, UCS2, 53 characters",
           EncodeRate({.to = "+491711234567", .text = ucs2}));
    Report("decode SMS-DELIVER, GSM 7-bit, 63 characters",
           DecodeRate(DeliverHex("+4917012345", gsm)));
    Report("decode SMS-DELIVER, GSM 7-bit, 156 septets",
           DecodeRate(DeliverHex("+4917012345", full)));
    Report("decode SMS-DELIVER, UCS2, 53 characters, alphanumeric sender",
           DecodeRate(DeliverHex("Tolvo Bank", ucs2)));
    return 0;
}
