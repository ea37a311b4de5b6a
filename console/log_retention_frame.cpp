#include "console/log_retention_frame.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "common/log_retention.h"
#include "common/text.h"
#include "console/main_window_host.h"
#include "desktop/accessibility.h"
#include "desktop/console_log.h"
#include "desktop/message_boxes.h"
#include "desktop/widget_names.h"

namespace tolvo::console {
namespace {

struct KnownFolder {
    const char* folder;
    const char* caption;
};

// The logs every port has, and the delivery reports; a folder the file names beyond these gets
// a row of its own.
constexpr KnownFolder kKnownFolders[] = {{"IN", "&Incoming (IN)"},
                                         {"OUT", "&Outgoing (OUT)"},
                                         {"Err", "&Error (Err)"},
                                         {"SYS", "&System (SYS)"},
                                         {"Rpt", "&Delivery reports (Rpt)"}};

}  // namespace

LogRetentionFrame::LogRetentionFrame(MainWindowHost& host, QWidget* parent)
    : QGroupBox("Log Retention", parent),
      host_(host),
      grid_(new QGridLayout),
      lblRetentionProblem_(Named(new QLabel, "lblRetentionProblem", "Log retention problem")),
      cmdOKRet_(Named(new QPushButton("Save Re&tention"), "cmdOKRet", "Save Re&tention")) {
    Named(this, "fraLogRetention", "Log Retention");
    auto* layout = new QVBoxLayout(this);
    auto* note = ShowsInformation(Named(
        new QLabel(
            "Days each log keeps its records; older ones go to a monthly archive. 0 keeps all."),
        "lblRetentionNote", "Log retention note"));
    note->setWordWrap(true);
    layout->addWidget(note);
    layout->addLayout(grid_);
    grid_->setColumnStretch(2, 1);
    ShowsInformation(lblRetentionProblem_);
    lblRetentionProblem_->setWordWrap(true);
    lblRetentionProblem_->hide();
    layout->addWidget(lblRetentionProblem_);
    layout->addWidget(cmdOKRet_, 0, Qt::AlignRight);
    for (const KnownFolder& known : kKnownFolders)
        AddFolderRow(known.folder, known.caption);
    connect(cmdOKRet_, &QPushButton::clicked, this, &LogRetentionFrame::SaveClicked);
}

QSpinBox* LogRetentionFrame::AddFolderRow(const std::string& folder, const QString& caption) {
    auto* days = Named(new QSpinBox, Q("spnKeep" + folder), caption);
    days->setRange(0, static_cast<int>(kMaxDaysToKeep));
    days->setSpecialValueText("Keep all");
    days->setSuffix(" days");
    days->setAccelerated(true);
    days->setMinimumWidth(140);
    auto* label = new QLabel(caption);
    label->setBuddy(days);
    const int row = grid_->rowCount();
    grid_->addWidget(label, row, 0);
    grid_->addWidget(days, row, 1);
    // The keyboard goes down the boxes, then to the button.
    setTabOrder(rows_.empty() ? days : rows_.back().days, days);
    setTabOrder(days, cmdOKRet_);
    rows_.push_back({folder, days});
    return days;
}

QSpinBox* LogRetentionFrame::DaysBox(const std::string& folder) const {
    for (const FolderRow& row : rows_) {
        if (EqualsIgnoreCase(row.folder, folder)) return row.days;
    }
    return nullptr;
}

void LogRetentionFrame::showEvent(QShowEvent* event) {
    ShowRetention();
    QGroupBox::showEvent(event);
}

void LogRetentionFrame::ShowRetention() {
    const Result<LogRetention> retention = LoadLogRetention(host_.InstallFolder());
    for (const FolderRow& row : rows_)
        row.days->setValue(0);
    QString problem;
    if (!retention) {
        problem = Q(retention.error());
    } else {
        for (const RetentionRule& rule : retention->rules) {
            QSpinBox* box = DaysBox(rule.folder);
            if (box == nullptr) box = AddFolderRow(rule.folder, Q(rule.folder));
            box->setValue(static_cast<int>(rule.days));
        }
        for (const std::string& text : retention->problems) {
            problem += (problem.isEmpty() ? "" : "\n") + Q(text);
        }
    }
    lblRetentionProblem_->setText(problem);
    lblRetentionProblem_->setVisible(!problem.isEmpty());
}

void LogRetentionFrame::SaveClicked() {
    std::vector<RetentionRule> rules;
    for (const FolderRow& row : rows_)
        rules.push_back({row.folder, row.days->value()});
    if (const Status saved = SaveLogRetention(host_.InstallFolder(), rules); !saved) {
        host_.ReportError(Q(ConsoleSourceTag("frmMain:cmdOKRet_Click")), Q(saved.error()));
        return;
    }
    lblRetentionProblem_->hide();
    host_.Boxes().Warn(this, "Log retention saved: running engines apply it within a minute.");
}

}  // namespace tolvo::console
