// Every XML file of the system: read with the first node as root, written as the serialised
// root element alone (no declaration, no white space, no final line break), UTF-8.
#pragma once

#include <pugixml.hpp>

#include <functional>
#include <string>
#include <string_view>

#include "common/atomic_file.h"
#include "common/result.h"

namespace tolvo {

class XmlDocument {
  public:
    XmlDocument() = default;
    XmlDocument(XmlDocument&&) = default;
    XmlDocument& operator=(XmlDocument&&) = default;

    pugi::xml_node root() const { return document_.first_child(); }
    pugi::xml_document& document() { return document_; }

  private:
    pugi::xml_document document_;
};

// A document whose first node is an element. Bytes that are not UTF-8 are read as
// Windows-1252. An empty text, a first node that is not an element (an XML declaration, a
// comment) and text that is not well-formed are errors, with a message that says which.
Result<XmlDocument> ParseXml(std::string_view bytes);
Result<XmlDocument> ReadXmlFile(const std::string& path);

// A new document whose root element is `rootName`.
XmlDocument NewXmlDocument(std::string_view rootName);

std::string SerializeElement(pugi::xml_node element);

Result<WriteOutcome> WriteXmlFile(const std::string& path, pugi::xml_node root,
                                  Durability durability, Existing existing = Existing::Replace,
                                  FileAccess access = FileAccess::Shared);

enum class NameMatch { Exact, IgnoreCase };

// Sets the text of every child element of `parent` named `name`; never adds one. Returns how
// many were set.
int SetChildTexts(pugi::xml_node parent, std::string_view name, std::string_view text,
                  NameMatch match);

// Locks the file, reads it afresh, lets `change` alter element texts and replaces the file, so
// two processes updating one file never lose each other's change. The file must exist.
Status UpdateXmlFile(const std::string& path, const std::function<void(pugi::xml_node)>& change,
                     Durability durability = Durability::Flushed,
                     FileAccess access = FileAccess::Shared);

}  // namespace tolvo
