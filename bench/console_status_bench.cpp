// The console's status refresh (Timer1's tick with the signal and modem refresh that follows
// every 5 s) with 24 configured ports. Target: under 5 ms per refresh.
#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/ports/port_pages.h"
#include "console/testing/console_test_support.h"

namespace {

using Clock = std::chrono::steady_clock;

void InstallPorts(const tolvo::console::RecordingHost& host) {
    for (int port = 1; port <= 24; ++port) {
        const std::string key = "COM" + std::to_string(port);
        host.folder().Write("Settings/Port" + key + ".xml",
                            tolvo::console::PortSettingsXml(key, "Checking incoming messages..."));
        host.folder().Write("SettingsFS/FSPort" + key + ".xml", "<FieldStr><FS>54</FS></FieldStr>");
        host.folder().Write("ModemInfo/M" + key + ".xml",
                            "<MInfo><MName>WAVECOM MODEM</MName><Model>MULTIBAND 900E 1800"
                            "</Model><Rev>R7.43</Rev><IMEI>351234567890123</IMEI><Net>Telekom.de"
                            "</Net></MInfo>");
    }
}

double MillisecondsPer(int rounds, Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / rounds;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    tolvo::console::RecordingHost host;
    InstallPorts(host);
    tolvo::console::PortPages pages(host);
    pages.LoadPathConn();
    pages.LoadConfigComPort();

    constexpr int kRounds = 500;
    auto start = Clock::now();
    for (int i = 0; i < kRounds; ++i)
        pages.RefreshTick();
    const double statusOnly = MillisecondsPer(kRounds, start);
    start = Clock::now();
    for (int i = 0; i < kRounds; ++i) {
        pages.RefreshTick();
        pages.RefreshSignal();
    }
    const double withSignal = MillisecondsPer(kRounds, start);
    std::printf("status refresh, 24 ports:                  %.3f ms (target < 5 ms)\n", statusOnly);
    std::printf("status refresh with signal and modem text: %.3f ms (target < 5 ms)\n", withSignal);
    if (!host.errors.empty()) {
        std::fprintf(stderr, "unexpected error: %s\n", host.errors[0].second.toStdString().c_str());
        return 1;
    }
    return 0;
}
