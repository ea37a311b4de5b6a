// One log's rows for a list view: the whole log, however long, without a widget per row.
#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <vector>

#include "log_viewer/log_records.h"

namespace tolvo::log_viewer {

class LogListModel final : public QAbstractTableModel {
    Q_OBJECT
  public:
    LogListModel(LogType type, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    void SetRows(std::vector<LogRow> rows);
    void AppendRows(const std::vector<LogRow>& rows);
    const std::vector<LogRow>& Rows() const { return rows_; }

  private:
    const LogType type_;
    const QStringList headings_;
    std::vector<LogRow> rows_;
};

}  // namespace tolvo::log_viewer
