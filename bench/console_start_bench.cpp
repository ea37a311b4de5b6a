// The console's start: from main() to the main window on the screen, with SSms "0" (no login)
// and the splash's two ticks left out, on an installation with 24 configured ports. Prints
// the figure of each run and their median.   console_start_bench [RUNS]
#include <QApplication>
#include <QElapsedTimer>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/testing/temp_folder.h"
#include "console/console_app.h"
#include "console/main_window.h"
#include "desktop/message_boxes.h"

namespace {

void MakeInstallation(const tolvo::TempFolder& install) {
    install.Write("Security.xml",
                  "<Login><Pwd>x</Pwd><Enable>D</Enable><IgnoreMsg>0</IgnoreMsg><SSms>0</SSms>"
                  "<SDSms/><SConf/><SSServ/></Login>");
    install.Write("SetPath.xml", "<SetPath><IOPath>" + install.path() + "/</IOPath></SetPath>");
    for (int port = 1; port <= 24; ++port) {
        const std::string key = "COM" + std::to_string(port);
        install.Write("Settings/Port" + key + ".xml",
                      "<Settings><ComPort>" + key +
                          "</ComPort><Status>Started</Status><Baud>19200</Baud><DataBits>8"
                          "</DataBits><StopBits>1</StopBits><Parity>None</Parity><OwnNo>+4912"
                          "</OwnNo><SMSC>+4913</SMSC><PIN></PIN><OutMsgCnt>5</OutMsgCnt>"
                          "<MsgValidity>Maximum</MsgValidity><LongMsg>1</LongMsg><Func>3</Func>"
                          "<Log>3</Log><SIMPH>SM</SIMPH></Settings>");
        install.Write("SettingsFS/FSPort" + key + ".xml", "<FieldStr><FS>50</FS></FieldStr>");
    }
}

// Milliseconds from `clock`'s start until the main window is exposed on the screen.
double RunOnce(QElapsedTimer& clock) {
    const tolvo::TempFolder install;
    MakeInstallation(install);
    tolvo::console::RecordedMessageBoxes boxes;
    tolvo::console::ConsoleEnvironment environment;
    environment.installFolder = install.path();
    environment.boxes = &boxes;
    environment.trayAvailable = false;
    tolvo::console::StartUp startUp(environment);
    startUp.SetSplashInterval(0);
    startUp.Begin();
    while (startUp.MainWindow() == nullptr || startUp.MainWindow()->windowHandle() == nullptr ||
           !startUp.MainWindow()->windowHandle()->isExposed()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (clock.elapsed() > 30000) return -1;
    }
    const double elapsed = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    for (const auto& box : boxes.Shown()) {
        std::fprintf(stderr, "unexpected box: %s\n", box.text.toStdString().c_str());
    }
    return elapsed;
}

}  // namespace

int main(int argc, char** argv) {
    QElapsedTimer clock;
    clock.start();
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QApplication app(argc, argv);
    std::vector<double> figures;
    for (int run = 0; run < runs; ++run) {
        if (run > 0) clock.restart();
        const double ms = RunOnce(clock);
        if (ms < 0) {
            std::fprintf(stderr, "the main window did not show within 30 s\n");
            return 1;
        }
        figures.push_back(ms);
        std::printf("run %d: %.1f ms%s\n", run + 1, ms,
                    run == 0 ? " (with the program's own start: QApplication, fonts)" : "");
    }
    std::vector<double> sorted = figures;
    std::sort(sorted.begin(), sorted.end());
    std::printf(
        "start to main window shown, SSms \"0\", splash aside: first %.1f ms, median "
        "%.1f ms (target under 300 ms)\n",
        figures.front(), sorted[sorted.size() / 2]);
    return 0;
}
