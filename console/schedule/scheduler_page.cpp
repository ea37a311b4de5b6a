#include "console/schedule/scheduler_page.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include "common/paths.h"
#include "common/scripts.h"
#include "common/text.h"
#include "console/main_window_host.h"
#include "console/schedule/edit_task_dialog.h"
#include "desktop/dialog_runner.h"
#include "desktop/message_boxes.h"
#include "desktop/widget_names.h"

namespace tolvo::console {
namespace {

QComboBox* DropDownList(const char* name, const char* caption) {
    auto* list = Named(new QComboBox, name, caption);
    list->setEditable(false);
    list->setMinimumContentsLength(30);
    return list;
}

std::string WithoutJob(std::string name) {
    for (size_t at = name.find(".job"); at != std::string::npos; at = name.find(".job", at))
        name.erase(at, 4);
    return name;
}

ScheduledTask NewTask(const std::string& installFolder, const LocalTime& now) {
    ScheduledTask task;
    task.settings.workingDirectory = ResolvePath(installFolder, "Scripts");
    task.settings.creator = "tolvoSMS";
    task.trigger = NextFullHour(now);
    return task;
}

}  // namespace

std::string TaskNameOf(std::string_view name) {
    return "tolvoSMS [" + std::string(name) + "]";
}

std::string ProgramTaskName(std::string_view programPath) {
    const size_t slash = programPath.rfind('/');
    return UpperCase(slash == std::string_view::npos ? programPath : programPath.substr(slash + 1));
}

ScheduledTask NewScriptTask(const std::string& installFolder, std::string_view scriptEntry,
                            const LocalTime& now) {
    ScheduledTask task = NewTask(installFolder, now);
    task.name = TaskNameOf(scriptEntry);
    task.kind = TaskKind::Script;
    const std::string file = ScriptFileName(scriptEntry);
    // The file as it is spelt in the folder, which may differ in case from the entry.
    if (!file.empty())
        task.settings.applicationName = ResolvePath(installFolder, "Scripts/" + file);
    task.settings.comment = "Scheduled script run for tolvoSMS";
    return task;
}

ScheduledTask NewProgramTask(const std::string& installFolder, std::string_view programPath,
                             const LocalTime& now) {
    ScheduledTask task = NewTask(installFolder, now);
    const std::string path = Trim(programPath);
    task.name = TaskNameOf(ProgramTaskName(path));
    task.kind = TaskKind::Program;
    task.settings.applicationName = path;
    task.settings.comment = "Scheduled Exe run for tolvoSMS";
    return task;
}

SchedulerPage::SchedulerPage(MainWindowHost& host, DialogRunner& dialogs, const Clock& clock,
                             QWidget* parent)
    : QWidget(parent),
      host_(host),
      dialogs_(dialogs),
      clock_(clock),
      cboSName(DropDownList("cboSName", "Script Name")),
      cmdAddSchS(NamedButton("cmdAddSchS", "&Add/Edit")),
      cmdDeleteSch(NamedButton("cmdDeleteSch", "&Delete")),
      cmdSRunOnce(NamedButton("cmdSRunOnce", "&Run Once")),
      txtExePath1(Named(new QLineEdit, "txtExePath1", "Program File")),
      cmdBrowExe(NamedButton("cmdBrowExe", "...")),
      cmdAddSchE(NamedButton("cmdAddSchE", "&Add")),
      cboExeName(DropDownList("cboExeName", "Scheduled Program")),
      cmdEditSch(NamedButton("cmdEditSch", "&Edit")),
      cmdDelExeSch(NamedButton("cmdDelExeSch", "&Delete")),
      cmdExeRun(NamedButton("cmdExeRun", "&Run Once")) {
    setObjectName("tabScheduler");
    cmdBrowExe->setAccessibleName("Browse for a program");
    cmdBrowExe->setFixedWidth(cmdBrowExe->sizeHint().height() * 2);
    cmdAddSchS->setEnabled(false);
    cmdDeleteSch->setEnabled(false);
    cmdSRunOnce->setEnabled(false);

    auto* script = Named(new QGroupBox("Script Schedule"), "fraScriptSchedule", "Script Schedule");
    auto* scriptGrid = new QGridLayout(script);
    scriptGrid->addWidget(Caption("Script Name ", cboSName), 0, 0);
    scriptGrid->addWidget(cboSName, 0, 1, 1, 3);
    auto* scriptButtons = new QHBoxLayout;
    scriptButtons->addStretch();
    for (QPushButton* button : {cmdAddSchS, cmdDeleteSch, cmdSRunOnce})
        scriptButtons->addWidget(button);
    scriptGrid->addLayout(scriptButtons, 1, 0, 1, 4);
    scriptGrid->setColumnStretch(1, 1);
    scriptGrid->setRowStretch(2, 1);

    auto* exe = Named(new QGroupBox("EXE Schedule"), "fraExeSchedule", "EXE Schedule");
    auto* exeGrid = new QGridLayout(exe);
    exeGrid->addWidget(Caption("Program File", txtExePath1), 0, 0);
    exeGrid->addWidget(txtExePath1, 0, 1);
    exeGrid->addWidget(cmdBrowExe, 0, 2);
    exeGrid->addWidget(cmdAddSchE, 0, 3);
    exeGrid->addWidget(Caption("Scheduled Program", cboExeName), 1, 0);
    exeGrid->addWidget(cboExeName, 1, 1, 1, 3);
    auto* exeButtons = new QHBoxLayout;
    exeButtons->addStretch();
    for (QPushButton* button : {cmdEditSch, cmdDelExeSch, cmdExeRun})
        exeButtons->addWidget(button);
    exeGrid->addLayout(exeButtons, 2, 0, 1, 4);
    exeGrid->setColumnStretch(1, 1);
    exeGrid->setRowStretch(3, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(script, 1);
    layout->addWidget(exe, 1);
    setTabOrder(cboSName, cmdAddSchS);
    setTabOrder(cmdAddSchS, cmdDeleteSch);
    setTabOrder(cmdDeleteSch, cmdSRunOnce);
    setTabOrder(cmdSRunOnce, txtExePath1);
    setTabOrder(txtExePath1, cmdBrowExe);
    setTabOrder(cmdBrowExe, cmdAddSchE);
    setTabOrder(cmdAddSchE, cboExeName);
    setTabOrder(cboExeName, cmdEditSch);
    setTabOrder(cmdEditSch, cmdDelExeSch);
    setTabOrder(cmdDelExeSch, cmdExeRun);

    connect(cboSName, &QComboBox::activated, this, &SchedulerPage::SelectScript);
    connect(cmdAddSchS, &QPushButton::clicked, this, &SchedulerPage::AddScriptTask);
    connect(cmdDeleteSch, &QPushButton::clicked, this, &SchedulerPage::DeleteScriptTask);
    connect(cmdSRunOnce, &QPushButton::clicked, this, &SchedulerPage::RunScriptTaskOnce);
    connect(cmdBrowExe, &QPushButton::clicked, this, &SchedulerPage::BrowseProgram);
    connect(cmdAddSchE, &QPushButton::clicked, this, &SchedulerPage::AddProgramTask);
    connect(cmdEditSch, &QPushButton::clicked, this, &SchedulerPage::EditProgramTask);
    connect(cmdExeRun, &QPushButton::clicked, this, &SchedulerPage::RunProgramTaskOnce);
    connect(cmdDelExeSch, &QPushButton::clicked, this, &SchedulerPage::DeleteProgramTask);
    LoadScripts();
}

TaskScheduler SchedulerPage::Scheduler() const {
    return TaskScheduler(host_.InstallFolder(), crontab_);
}

Result<std::optional<ScheduledTask>> SchedulerPage::Find(const std::string& name) const {
    Result<std::vector<ScheduledTask>> tasks = Scheduler().Tasks();
    if (!tasks) return Error{tasks.error()};
    return FindTask(*tasks, name);
}

QString SchedulerPage::ChosenScript() const {
    return cboSName->currentIndex() < 0 ? QString() : cboSName->currentText();
}

QString SchedulerPage::ChosenProgramTask() const {
    return cboExeName->currentIndex() < 0 ? QString() : cboExeName->currentText();
}

void SchedulerPage::Warn(const char* text) {
    host_.Boxes().Warn(host_.Window(), text);
}

bool SchedulerPage::Ask(const char* text) {
    return host_.Boxes().AskYesNo(host_.Window(), text);
}

void SchedulerPage::Report(const char* handler, const Status& status) {
    if (!status) {
        host_.ReportError(QStringLiteral("[Source: tolvoSMS - frmMain:%1]").arg(handler),
                          Q(status.error()));
    }
}

void SchedulerPage::LoadScripts() {
    cboSName->clear();
    for (const std::string& entry : ListScriptEntries(host_.InstallFolder()))
        cboSName->addItem(Q(entry));
    cboSName->setCurrentIndex(-1);
}

void SchedulerPage::LoadScheduleExe() {
    cboExeName->clear();
    Result<std::vector<ScheduledTask>> tasks = Scheduler().Tasks();
    if (!tasks) return Report("LoadScheduleExe", Error{tasks.error()});
    for (const ScheduledTask& task : *tasks) {
        const std::string shown = WithoutJob(task.ReportedName());
        // Programs on this system seldom end in ".EXE"; a program task is listed all the same.
        if (shown.find(".EXE") != std::string::npos || task.kind == TaskKind::Program) {
            cboExeName->addItem(Q(shown));
        }
    }
    cboExeName->setCurrentIndex(-1);
}

void SchedulerPage::SelectScript() {
    cmdAddSchS->setEnabled(true);
    const QString entry = ChosenScript();
    if (entry.isEmpty()) return;
    Result<std::optional<ScheduledTask>> found = Find(TaskNameOf(entry.toStdString()));
    if (!found) return Report("cboSName_Click", Error{found.error()});
    cmdDeleteSch->setEnabled(found->has_value());
    cmdSRunOnce->setEnabled(found->has_value());
}

Status SchedulerPage::EditTask(const ScheduledTask& task) {
    FrmEditTask editor(task, host_.Window());
    if (dialogs_.Run(editor) != QDialog::Accepted) return Ok();
    const ScheduledTask edited = editor.Edited();
    if (edited == task) return Ok();
    return Scheduler().SaveTask(edited);
}

Status SchedulerPage::AddAndEdit(const ScheduledTask& fresh) {
    Result<std::optional<ScheduledTask>> found = Find(fresh.name);
    if (!found) return Error{found.error()};
    if (!found->has_value()) {
        if (Status made = Scheduler().CreateTask(fresh); !made) return made;
        found = Find(fresh.name);
        if (!found) return Error{found.error()};
        if (!found->has_value()) return Error{"The task " + fresh.name + " was not kept"};
    }
    return EditTask(**found);
}

void SchedulerPage::AddScriptTask() {
    const QString entry = ChosenScript();
    if (entry.isEmpty()) return Warn("Please select script name!");
    const ScheduledTask fresh =
        NewScriptTask(host_.InstallFolder(), entry.toStdString(), clock_.Now());
    if (Status done = AddAndEdit(fresh); !done) return Report("cmdAddSchS_Click", done);
    cmdDeleteSch->setEnabled(true);
    cmdSRunOnce->setEnabled(true);
}

void SchedulerPage::AddProgramTask() {
    const QString path = Trimmed(txtExePath1->text());
    if (path.isEmpty()) return Warn("Please select EXE file path and name!");
    const ScheduledTask fresh =
        NewProgramTask(host_.InstallFolder(), path.toStdString(), clock_.Now());
    if (Status done = AddAndEdit(fresh); !done) return Report("cmdAddSchE_Click", done);
    txtExePath1->clear();
    LoadScheduleExe();
}

void SchedulerPage::DeleteScriptTask() {
    const QString entry = ChosenScript();
    if (entry.isEmpty()) return Warn("Please select script name!");
    Result<std::optional<ScheduledTask>> found = Find(TaskNameOf(entry.toStdString()));
    if (!found) return Report("cmdDeleteSch_Click", Error{found.error()});
    if (!found->has_value()) return Warn("ERROR: Task not scheduled!");
    if (!Ask("Delete schedule?")) return;
    const Status deleted = Scheduler().DeleteTask((*found)->ReportedName());
    if (!deleted) return Report("cmdDeleteSch_Click", deleted);
    Warn("Schedule deleted!");
    LoadScripts();
}

void SchedulerPage::RunScriptTaskOnce() {
    const QString entry = ChosenScript();
    if (entry.isEmpty()) return Warn("Please Select Script Name!");
    Result<std::optional<ScheduledTask>> found = Find(TaskNameOf(entry.toStdString()));
    if (!found) return Report("cmdSRunOnce_Click", Error{found.error()});
    if (!found->has_value()) return Warn("ERROR: Schedule not found!");
    if (!Ask("Are you sure you want to run the Scheduled Script Now?")) return;
    const Result<pid_t> started = Scheduler().Run(**found);
    if (!started) return Report("cmdSRunOnce_Click", Error{started.error()});
    QThread::msleep(static_cast<unsigned long>(runPause_.count()));
    LoadScripts();
}

void SchedulerPage::BrowseProgram() {
    const QString chosen = chooseFile_
                               ? chooseFile_(host_.Window())
                               : QFileDialog::getOpenFileName(host_.Window(), "Select a program",
                                                              QString(), "All files (*)");
    if (!chosen.isEmpty()) txtExePath1->setText(chosen);
}

void SchedulerPage::EditProgramTask() {
    const QString shown = ChosenProgramTask();
    if (shown.isEmpty()) return Warn("Please Select Scheduled Exe!");
    Result<std::optional<ScheduledTask>> found = Find(shown.toStdString());
    if (!found) return Report("cmdEditSch_Click", Error{found.error()});
    if (!found->has_value()) return Warn("ERROR: Schedule not found!");
    if (Status edited = EditTask(**found); !edited) return Report("cmdEditSch_Click", edited);
    LoadScheduleExe();
}

void SchedulerPage::RunProgramTaskOnce() {
    const QString shown = ChosenProgramTask();
    if (shown.isEmpty()) return Warn("Please Select Scheduled Exe!");
    Result<std::optional<ScheduledTask>> found = Find(shown.toStdString());
    if (!found) return Report("cmdExeRun_Click", Error{found.error()});
    if (!found->has_value()) return Warn("ERROR: Schedule not found!");
    if (!Ask("Are you sure you want to run the Scheduled Exe Now?")) return;
    const Result<pid_t> started = Scheduler().Run(**found);
    if (!started) return Report("cmdExeRun_Click", Error{started.error()});
}

void SchedulerPage::DeleteProgramTask() {
    const QString shown = ChosenProgramTask();
    if (shown.isEmpty()) return Warn("Please Select Scheduled Exe!");
    Result<std::optional<ScheduledTask>> found = Find(shown.toStdString());
    if (!found) return Report("cmdDelExeSch_Click", Error{found.error()});
    if (!found->has_value()) return Warn("ERROR: Schedule not found!");
    if (!Ask("Delete Schedule?")) return;
    const Status deleted = Scheduler().DeleteTask((*found)->ReportedName());
    if (!deleted) return Report("cmdDelExeSch_Click", deleted);
    Warn("Schedule deleted!");
    LoadScheduleExe();
}

}  // namespace tolvo::console
