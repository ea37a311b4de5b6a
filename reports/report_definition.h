// Report definitions: our own small XML files (*.rpt) in the installation folder, one per
// printed report. A definition names a title, one SQLite table, the columns to print with their
// captions and relative widths, and the sort order:
//
//   <Report>
//     <Title>Address Book</Title>
//     <Table>ADDRESS_MASTER</Table>
//     <Orientation>Portrait</Orientation>            (or Landscape; optional, Portrait)
//     <Columns>
//       <Column Field="NAME" Caption="Name" Width="3"/>
//       <Column Field="MOBILE_NO" Caption="Mobile No" Width="2"/>
//     </Columns>
//     <Sort>
//       <Key Field="NAME"/>                          (Order="Descending" reverses it)
//     </Sort>
//   </Report>
//
// Table and field names end up in SQL as identifiers, which cannot be bound as parameters, so
// they are restricted to letters, digits and "_" (not starting with a digit) and always quoted.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace tolvo::reports {

enum class Orientation { Portrait, Landscape };

struct ReportColumn {
    std::string field;
    std::string caption;
    int width = 1;  // share of the printable width, relative to the other columns
};

struct SortKey {
    std::string field;
    bool descending = false;
};

struct ReportDefinition {
    std::string title;
    std::string table;
    Orientation orientation = Orientation::Portrait;
    std::vector<ReportColumn> columns;  // at least one
    std::vector<SortKey> sort;
};

// The definition in `xml`, or an error that says which element or attribute is wrong.
Result<ReportDefinition> ParseReportDefinition(std::string_view xml);
Result<ReportDefinition> ReadReportDefinition(const std::string& path);

// True for a name fit to be an SQL identifier of a report: [A-Za-z_][A-Za-z0-9_]*.
bool IsReportIdentifier(std::string_view name);

}  // namespace tolvo::reports
