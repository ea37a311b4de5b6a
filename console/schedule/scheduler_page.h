// The "Scheduler" tab: daily tasks that run a script of the Scripts folder ("Script Schedule")
// or any program ("EXE Schedule"), made, edited, run once and deleted through the task
// scheduler. The console keeps no schedule of its own: every operation asks the scheduler.
#pragma once

#include <QString>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "common/clock.h"
#include "common/result.h"
#include "console/schedule/task_scheduler.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace tolvo::console {

class DialogRunner;
class MainWindowHost;

// "tolvoSMS [" + name + "]", the name of every task made here.
std::string TaskNameOf(std::string_view name);
// The program task's name: its file name (after the last "/") in upper case.
std::string ProgramTaskName(std::string_view programPath);
// What a new task is given, by kind, made at `now`.
ScheduledTask NewScriptTask(const std::string& installFolder, std::string_view scriptEntry,
                            const LocalTime& now);
ScheduledTask NewProgramTask(const std::string& installFolder, std::string_view programPath,
                             const LocalTime& now);

class SchedulerPage : public QWidget {
    Q_OBJECT
  public:
    SchedulerPage(MainWindowHost& host, DialogRunner& dialogs, const Clock& clock,
                  QWidget* parent = nullptr);

    // Seams for tests; each has a desktop default.
    void SetCrontabCommand(std::string command) { crontab_ = std::move(command); }
    using FileChooser = std::function<QString(QWidget* owner)>;  // empty: cancelled
    void SetFileChooser(FileChooser chooser) { chooseFile_ = std::move(chooser); }
    void SetRunPause(std::chrono::milliseconds pause) { runPause_ = pause; }

    // The script entries into cboSName, none selected.
    void LoadScripts();
    // LoadScheduleExe: the program tasks into cboExeName, none selected.
    void LoadScheduleExe();

    // Handlers.
    void SelectScript();        // cboSName_Click
    void AddScriptTask();       // cmdAddSchS_Click
    void DeleteScriptTask();    // cmdDeleteSch_Click
    void RunScriptTaskOnce();   // cmdSRunOnce_Click
    void BrowseProgram();       // cmdBrowExe_Click
    void AddProgramTask();      // cmdAddSchE_Click
    void EditProgramTask();     // cmdEditSch_Click
    void RunProgramTaskOnce();  // cmdExeRun_Click
    void DeleteProgramTask();   // cmdDelExeSch_Click

  private:
    TaskScheduler Scheduler() const;
    Result<std::optional<ScheduledTask>> Find(const std::string& name) const;
    // Finds the task or makes it from `fresh`, then opens the editor on it.
    Status AddAndEdit(const ScheduledTask& fresh);
    // The editor on `task`; the changes are saved when it is closed with OK.
    Status EditTask(const ScheduledTask& task);
    QString ChosenScript() const;
    QString ChosenProgramTask() const;
    void Warn(const char* text);
    bool Ask(const char* text);
    void Report(const char* handler, const Status& status);

    MainWindowHost& host_;
    DialogRunner& dialogs_;
    const Clock& clock_;
    std::string crontab_ = "crontab";
    FileChooser chooseFile_;
    std::chrono::milliseconds runPause_{1000};

    QComboBox* const cboSName;
    QPushButton* const cmdAddSchS;
    QPushButton* const cmdDeleteSch;
    QPushButton* const cmdSRunOnce;
    QLineEdit* const txtExePath1;
    QPushButton* const cmdBrowExe;
    QPushButton* const cmdAddSchE;
    QComboBox* const cboExeName;
    QPushButton* const cmdEditSch;
    QPushButton* const cmdDelExeSch;
    QPushButton* const cmdExeRun;
};

}  // namespace tolvo::console
