// The task editor (EditTask): the program, working folder, comment and daily start time of
// one scheduled task. Enter saves the changes ("OK"), Escape leaves them ("Cancel").
#pragma once

#include <QDialog>

#include "console/schedule/task_scheduler.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTimeEdit;

namespace tolvo::console {

class FrmEditTask : public QDialog {
    Q_OBJECT
  public:
    explicit FrmEditTask(const ScheduledTask& task, QWidget* parent = nullptr);

    // The task with the changes made in the dialog.
    ScheduledTask Edited() const;

  private:
    void Accept();

    ScheduledTask task_;
    QLabel* const lblTaskName;
    QLineEdit* const txtRun;
    QLineEdit* const txtStartIn;
    QLineEdit* const txtComment;
    QTimeEdit* const txtStartTime;
    QLabel* const lblSchedule;
    QLabel* const lblError;
    QPushButton* const cmdOK;
    QPushButton* const cmdCancel;
};

}  // namespace tolvo::console
