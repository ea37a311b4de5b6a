// The rows of a report, read from its SQLite table.
#pragma once

#include <string>
#include <vector>

#include "common/result.h"
#include "reports/report_definition.h"

namespace tolvo::reports {

// One printed row: the texts of the definition's columns, in their order (NULL reads as "").
using ReportRow = std::vector<std::string>;

// Every row of the definition's table, in its sort order (then in table order). The database is
// opened read-only and never created: a missing file, table or column is an error.
Result<std::vector<ReportRow>> LoadReportRows(const ReportDefinition& definition,
                                              const std::string& databasePath);

}  // namespace tolvo::reports
