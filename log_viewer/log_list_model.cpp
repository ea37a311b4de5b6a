#include "log_viewer/log_list_model.h"

namespace tolvo::log_viewer {

namespace {

QStringList Headings(LogType type) {
    if (type == LogType::System) return {"LogTime", "Message"};
    return {"Mobile No", "Log Time", "Message"};
}

}  // namespace

LogListModel::LogListModel(LogType type, QObject* parent)
    : QAbstractTableModel(parent), type_(type), headings_(Headings(type)) {}

int LogListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int LogListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(headings_.size());
}

QVariant LogListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || role != Qt::DisplayRole) return {};
    const LogRow& row = rows_[static_cast<std::size_t>(index.row())];
    const int column = type_ == LogType::System ? index.column() + 1 : index.column();
    switch (column) {
        case 0:
            return QString::fromStdString(row.number);
        case 1:
            return QString::fromStdString(row.time);
        case 2:
            return QString::fromStdString(row.message);
        default:
            return {};
    }
}

QVariant LogListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= headings_.size())
        return {};
    return headings_[section];
}

void LogListModel::SetRows(std::vector<LogRow> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

void LogListModel::AppendRows(const std::vector<LogRow>& rows) {
    if (rows.empty()) return;
    const int first = rowCount();
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    rows_.insert(rows_.end(), rows.begin(), rows.end());
    endInsertRows();
}

}  // namespace tolvo::log_viewer
