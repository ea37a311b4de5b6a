#include "reports/report_definition.h"

#include <cstdlib>

#include "common/text.h"
#include "common/xml_file.h"

namespace tolvo::reports {

namespace {

constexpr int kMaxColumnWidth = 1000;

Error Wrong(std::string_view what) {
    return Error{"report definition: " + std::string(what)};
}

Result<std::string> ReadIdentifier(pugi::xml_attribute attribute, std::string_view where) {
    std::string name = Trim(attribute.value());
    if (!IsReportIdentifier(name)) {
        return Wrong(std::string(where) + " has no valid Field (\"" + name + "\")");
    }
    return name;
}

Result<int> ReadWidth(pugi::xml_node column) {
    pugi::xml_attribute attribute = column.attribute("Width");
    if (!attribute) return 1;
    long width = 0;
    if (!ParseWholeNumber(Trim(attribute.value()), width) || width < 1 || width > kMaxColumnWidth) {
        return Wrong("Column Width \"" + std::string(attribute.value()) +
                     "\" is not a number from 1 to 1000");
    }
    return static_cast<int>(width);
}

Status ReadColumns(pugi::xml_node root, ReportDefinition& definition) {
    for (pugi::xml_node column : root.child("Columns").children("Column")) {
        Result<std::string> field = ReadIdentifier(column.attribute("Field"), "a Column");
        if (!field) return Error{field.error()};
        Result<int> width = ReadWidth(column);
        if (!width) return Error{width.error()};
        pugi::xml_attribute caption = column.attribute("Caption");
        definition.columns.push_back(
            {*field, caption ? std::string(caption.value()) : *field, *width});
    }
    if (definition.columns.empty()) return Wrong("no Column under Columns");
    return Ok();
}

Status ReadSort(pugi::xml_node root, ReportDefinition& definition) {
    for (pugi::xml_node key : root.child("Sort").children("Key")) {
        Result<std::string> field = ReadIdentifier(key.attribute("Field"), "a sort Key");
        if (!field) return Error{field.error()};
        std::string order = Trim(key.attribute("Order").value());
        if (!order.empty() && !EqualsIgnoreCase(order, "Ascending") &&
            !EqualsIgnoreCase(order, "Descending")) {
            return Wrong("sort Order \"" + order + "\" is neither Ascending nor Descending");
        }
        definition.sort.push_back({*field, EqualsIgnoreCase(order, "Descending")});
    }
    return Ok();
}

Result<Orientation> ReadOrientation(pugi::xml_node root) {
    std::string text = Trim(root.child_value("Orientation"));
    if (text.empty() || EqualsIgnoreCase(text, "Portrait")) return Orientation::Portrait;
    if (EqualsIgnoreCase(text, "Landscape")) return Orientation::Landscape;
    return Wrong("Orientation \"" + text + "\" is neither Portrait nor Landscape");
}

}  // namespace

bool IsReportIdentifier(std::string_view name) {
    if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
    for (char c : name) {
        bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!letter && c != '_' && !(c >= '0' && c <= '9')) return false;
    }
    return true;
}

Result<ReportDefinition> ParseReportDefinition(std::string_view xml) {
    Result<XmlDocument> document = ParseXml(xml);
    if (!document) return Wrong(document.error());
    pugi::xml_node root = document->root();
    if (std::string_view(root.name()) != "Report") {
        return Wrong("the root element is \"" + std::string(root.name()) + "\", not \"Report\"");
    }
    ReportDefinition definition;
    definition.title = Trim(root.child_value("Title"));
    definition.table = Trim(root.child_value("Table"));
    if (!IsReportIdentifier(definition.table)) {
        return Wrong("Table \"" + definition.table + "\" is not a valid table name");
    }
    Result<Orientation> orientation = ReadOrientation(root);
    if (!orientation) return Error{orientation.error()};
    definition.orientation = *orientation;
    if (Status columns = ReadColumns(root, definition); !columns) return Error{columns.error()};
    if (Status sort = ReadSort(root, definition); !sort) return Error{sort.error()};
    return definition;
}

Result<ReportDefinition> ReadReportDefinition(const std::string& path) {
    Result<XmlDocument> document = ReadXmlFile(path);
    if (!document) return Error{path + ": " + document.error()};
    Result<ReportDefinition> definition = ParseReportDefinition(SerializeElement(document->root()));
    if (!definition) return Error{path + ": " + definition.error()};
    return definition;
}

}  // namespace tolvo::reports
