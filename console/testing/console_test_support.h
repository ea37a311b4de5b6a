// Test-only: a main window host that records what the pages ask of it, over a temporary
// installation folder.
#pragma once

#include <QApplication>
#include <QString>
#include <QWidget>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/testing/temp_folder.h"
#include "console/main_window_host.h"
#include "desktop/message_boxes.h"

namespace tolvo::console {

class RecordingHost : public MainWindowHost {
  public:
    QWidget* Window() override { return &window_; }
    MessageBoxes& Boxes() override { return boxes; }
    const std::string& InstallFolder() const override { return install_; }
    bool AskPassword(GuardFlag flag) override {
        asked.push_back(flag);
        return passwordGiven;
    }
    void ReportError(const QString& sourceTag, const QString& description) override {
        errors.emplace_back(sourceTag, description);
    }
    void OpenHelp(const QString& topic) override { help.push_back(topic); }

    std::string Install(std::string_view relative) const { return folder_ / relative; }
    const TempFolder& folder() const { return folder_; }

    RecordedMessageBoxes boxes;
    bool passwordGiven = true;
    std::vector<GuardFlag> asked;
    std::vector<std::pair<QString, QString>> errors;
    std::vector<QString> help;

  private:
    TempFolder folder_;
    std::string install_ = folder_.path();
    QWidget window_;
};

// Polls `condition`, letting events run, until it holds or `limit` passes.
inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A port settings file as "Add Port" writes it, with overrides by element name.
inline std::string PortSettingsXml(const std::string& port,
                                   const std::string& status = "Not Started",
                                   const std::string& extra = "<SIMPH>SM</SIMPH>") {
    return "<Settings><ComPort>" + port + "</ComPort><Status>" + status +
           "</Status><Baud>19200</Baud><DataBits>8</DataBits><StopBits>1</StopBits><Parity>None"
           "</Parity><OwnNo>+4912345</OwnNo><SMSC>+4900</SMSC><PIN></PIN><OutMsgCnt>5</OutMsgCnt>"
           "<MsgValidity>Maximum</MsgValidity><LongMsg>1</LongMsg><Func>3</Func><Log>3</Log>" +
           extra + "</Settings>";
}

}  // namespace tolvo::console
