// The "Log Retention" frame of the Preferences tab: the days each log folder of every port
// keeps its records before the engines move them into the monthly archives, kept in
// LogRetention.xml (common/log_retention.h). 0 keeps everything.
#pragma once

#include <QGroupBox>
#include <string>
#include <vector>

class QGridLayout;
class QLabel;
class QPushButton;
class QSpinBox;

namespace tolvo::console {

class MainWindowHost;

class LogRetentionFrame : public QGroupBox {
    Q_OBJECT
  public:
    explicit LogRetentionFrame(MainWindowHost& host, QWidget* parent = nullptr);

    // Reads LogRetention.xml afresh into the boxes (also each time the frame is shown).
    void ShowRetention();
    // The box of a log folder ("OUT"); null when the frame has none.
    QSpinBox* DaysBox(const std::string& folder) const;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    struct FolderRow {
        std::string folder;
        QSpinBox* days;
    };
    QSpinBox* AddFolderRow(const std::string& folder, const QString& caption);
    void SaveClicked();  // cmdOKRet

    MainWindowHost& host_;
    QGridLayout* const grid_;
    QLabel* const lblRetentionProblem_;
    QPushButton* const cmdOKRet_;
    std::vector<FolderRow> rows_;
};

}  // namespace tolvo::console
