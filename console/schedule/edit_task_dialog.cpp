#include "console/schedule/edit_task_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "desktop/accessibility.h"
#include "desktop/widget_names.h"

namespace tolvo::console {
namespace {

QString BeginText(const DailyTrigger& trigger) {
    return QStringLiteral("Daily, from %1-%2-%3")
        .arg(trigger.beginYear, 4, 10, QLatin1Char('0'))
        .arg(trigger.beginMonth, 2, 10, QLatin1Char('0'))
        .arg(trigger.beginDay, 2, 10, QLatin1Char('0'));
}

}  // namespace

FrmEditTask::FrmEditTask(const ScheduledTask& task, QWidget* parent)
    : QDialog(parent),
      task_(task),
      lblTaskName(ShowsInformation(Named(new QLabel(Q(task.name)), "lblTaskName", "Task"))),
      txtRun(Named(new QLineEdit(Q(task.settings.applicationName)), "txtRun", "Run")),
      txtStartIn(Named(new QLineEdit(Q(task.settings.workingDirectory)), "txtStartIn", "Start in")),
      txtComment(Named(new QLineEdit(Q(task.settings.comment)), "txtComment", "Comment")),
      txtStartTime(Named(new QTimeEdit(QTime(task.trigger.startHour, task.trigger.startMinute)),
                         "txtStartTime", "Start time")),
      lblSchedule(
          ShowsInformation(Named(new QLabel(BeginText(task.trigger)), "lblSchedule", "Schedule"))),
      lblError(ShowsInformation(Named(new QLabel, "lblError", "Error"))),
      cmdOK(Named(new QPushButton("OK"), "cmdOK", "OK")),
      cmdCancel(Named(new QPushButton("Cancel"), "cmdCancel", "Cancel")) {
    setObjectName("frmEditTask");
    setWindowTitle(Q(task.name));
    setModal(true);
    lblTaskName->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    txtStartTime->setDisplayFormat("HH:mm");
    txtRun->setMinimumWidth(420);
    lblError->setWordWrap(true);
    lblError->setStyleSheet("color: #b00020");
    lblError->hide();

    auto* form = new QFormLayout;
    form->addRow("Task:", lblTaskName);
    form->addRow(Caption("&Run:", txtRun), txtRun);
    form->addRow(Caption("&Start in:", txtStartIn), txtStartIn);
    form->addRow(Caption("C&omment:", txtComment), txtComment);
    form->addRow(Caption("Start &time:", txtStartTime), txtStartTime);
    form->addRow("Schedule:", lblSchedule);

    auto* buttons = new QDialogButtonBox;
    buttons->addButton(cmdOK, QDialogButtonBox::AcceptRole);
    buttons->addButton(cmdCancel, QDialogButtonBox::RejectRole);
    cmdOK->setDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, &FrmEditTask::Accept);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(lblError);
    layout->addWidget(buttons);
    setTabOrder(txtRun, txtStartIn);
    setTabOrder(txtStartIn, txtComment);
    setTabOrder(txtComment, txtStartTime);
    setTabOrder(txtStartTime, cmdOK);
    setTabOrder(cmdOK, cmdCancel);
    txtRun->setFocus();
}

ScheduledTask FrmEditTask::Edited() const {
    ScheduledTask edited = task_;
    edited.settings.applicationName = Trimmed(txtRun->text()).toStdString();
    edited.settings.workingDirectory = Trimmed(txtStartIn->text()).toStdString();
    edited.settings.comment = Trimmed(txtComment->text()).toStdString();
    edited.trigger.startHour = txtStartTime->time().hour();
    edited.trigger.startMinute = txtStartTime->time().minute();
    return edited;
}

void FrmEditTask::Accept() {
    // Cron takes one line per task: say so here rather than fail when it is saved.
    const ScheduledTask edited = Edited();
    QString problem;
    if (edited.settings.applicationName.empty()) problem = "Enter the program to run.";
    for (const std::string* text : {&edited.settings.applicationName,
                                    &edited.settings.workingDirectory, &edited.settings.comment}) {
        if (text->find_first_of("\r\n") != std::string::npos) {
            problem = "A line break cannot be part of a task's settings.";
        }
    }
    if (!problem.isEmpty()) {
        lblError->setText(problem);
        lblError->show();
        return;
    }
    accept();
}

}  // namespace tolvo::console
