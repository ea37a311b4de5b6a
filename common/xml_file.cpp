#include "common/xml_file.h"

#include "common/text.h"

namespace tolvo {
namespace {

// No end-of-line normalisation: a message text keeps its carriage returns.
constexpr unsigned kParseOptions = (pugi::parse_default & ~pugi::parse_eol) |
                                   pugi::parse_declaration | pugi::parse_doctype | pugi::parse_pi |
                                   pugi::parse_comments;

struct StringWriter final : pugi::xml_writer {
    std::string text;
    void write(const void* data, size_t size) override {
        text.append(static_cast<const char*>(data), size);
    }
};

const char* NodeKindName(pugi::xml_node_type type) {
    switch (type) {
        case pugi::node_declaration:
            return "an XML declaration";
        case pugi::node_comment:
            return "a comment";
        case pugi::node_pi:
            return "a processing instruction";
        case pugi::node_doctype:
            return "a document type";
        case pugi::node_pcdata:
        case pugi::node_cdata:
            return "text";
        case pugi::node_null:
        case pugi::node_document:
        case pugi::node_element:
            break;
    }
    return "no element";
}

}  // namespace

Result<XmlDocument> ParseXml(std::string_view bytes) {
    const std::string text = ToUtf8(bytes);
    XmlDocument document;
    const pugi::xml_parse_result parsed = document.document().load_buffer(
        text.data(), text.size(), kParseOptions, pugi::encoding_utf8);
    if (parsed.status == pugi::status_no_document_element && document.root().empty()) {
        const bool blank = text.find_first_not_of(" \t\r\n") == std::string::npos;
        return Error{blank ? "the file is empty" : "the file holds no element"};
    }
    if (!parsed) {
        return Error{std::string("not well-formed XML (") + parsed.description() + " at byte " +
                     std::to_string(parsed.offset) + ")"};
    }
    const pugi::xml_node first = document.root();
    if (first.type() != pugi::node_element) {
        return Error{std::string("the file begins with ") + NodeKindName(first.type()) +
                     ", not an element"};
    }
    return document;
}

Result<XmlDocument> ReadXmlFile(const std::string& path) {
    Result<std::string> bytes = ReadWholeFile(path);
    if (!bytes) return Error{bytes.error()};
    Result<XmlDocument> document = ParseXml(*bytes);
    if (!document) return Error{path + ": " + document.error()};
    return document;
}

XmlDocument NewXmlDocument(std::string_view rootName) {
    XmlDocument document;
    document.document().append_child(std::string(rootName).c_str());
    return document;
}

std::string SerializeElement(pugi::xml_node element) {
    StringWriter writer;
    element.print(writer, "", pugi::format_raw, pugi::encoding_utf8);
    return std::move(writer.text);
}

Result<WriteOutcome> WriteXmlFile(const std::string& path, pugi::xml_node root,
                                  Durability durability, Existing existing, FileAccess access) {
    return WriteFileAtomic(path, SerializeElement(root), durability, existing, access);
}

int SetChildTexts(pugi::xml_node parent, std::string_view name, std::string_view text,
                  NameMatch match) {
    int count = 0;
    const std::string value(text);
    for (pugi::xml_node child : parent.children()) {
        if (child.type() != pugi::node_element) continue;
        const bool same =
            match == NameMatch::Exact ? name == child.name() : EqualsIgnoreCase(name, child.name());
        if (!same) continue;
        child.text().set(value.c_str());
        ++count;
    }
    return count;
}

Status UpdateXmlFile(const std::string& path, const std::function<void(pugi::xml_node)>& change,
                     Durability durability, FileAccess access) {
    if (!PathExists(path)) return Error{path + ": no such file"};
    const FileLock lock(path);
    if (!lock.ok()) return Error{lock.error()};
    Result<XmlDocument> document = ReadXmlFile(path);
    if (!document) return Error{document.error()};
    change(document->root());
    const Result<WriteOutcome> written =
        WriteXmlFile(path, document->root(), durability, Existing::Replace, access);
    if (!written) return Error{written.error()};
    return Ok();
}

}  // namespace tolvo
