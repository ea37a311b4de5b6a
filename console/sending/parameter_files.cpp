#include "console/sending/parameter_files.h"

#include "common/paths.h"
#include "common/text.h"
#include "common/xml_file.h"

namespace tolvo::console {

std::string ParameterFolder(const std::string& installFolder) {
    return ResolvePath(installFolder, "TagName");
}

std::string ParameterPath(const std::string& installFolder, std::string_view name) {
    return ResolvePath(installFolder, "TagName/" + UpperCase(Trim(name)) + ".XML");
}

bool IsParameterFileName(std::string_view name) {
    std::string trimmed = Trim(name);
    // A hidden name (".X") would be written but never listed again.
    return !trimmed.empty() && trimmed[0] != '.' && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

std::string StoredLines(std::string_view text) {
    std::string stored(text);
    for (char& c : stored) {
        if (c == '\r') c = '|';
    }
    return stored;
}

std::string RestoredLines(std::string_view stored) {
    std::string text(stored);
    for (char& c : text) {
        if (c == '|') c = '\r';
    }
    return text;
}

Result<ParameterFile> ReadParameterFile(const std::string& path) {
    Result<XmlDocument> document = ReadXmlFile(path);
    if (!document) return Error{document.error()};
    pugi::xml_node root = document->root();
    return ParameterFile{Trim(root.child_value("TagName")), Trim(root.child_value("TagDesc")),
                         Trim(root.child_value("TagMsg")), Trim(root.child_value("TagPort")),
                         Trim(root.child_value("TagMNO"))};
}

Result<WriteOutcome> WriteParameterFile(const std::string& path, const ParameterFile& file,
                                        Existing existing) {
    std::string folder = FolderOf(path);
    if (Status made = CreateFolders(FolderOf(folder), {NameOf(folder)}); !made)
        return Error{made.error()};
    XmlDocument document = NewXmlDocument("Tag");
    pugi::xml_node root = document.root();
    for (const auto& [element, text] :
         {std::pair{"TagName", &file.name}, std::pair{"TagDesc", &file.description},
          std::pair{"TagMsg", &file.message}, std::pair{"TagPort", &file.port},
          std::pair{"TagMNO", &file.numbers}}) {
        root.append_child(element).text().set(text->c_str());
    }
    return WriteXmlFile(path, root, Durability::Flushed, existing);
}

std::vector<ParameterRow> ParameterRows(const std::string& installFolder) {
    std::vector<ParameterRow> rows;
    std::string folder = ParameterFolder(installFolder);
    for (const std::string& name : ListXmlFiles(folder)) {
        ParameterRow row;
        row.name = UpperCase(name.substr(0, name.size() - 4));
        Result<ParameterFile> file = ReadParameterFile(folder + "/" + name);
        if (file) {
            row.port = file->port;
            for (char c : file->description) {
                if (c != '|' && c != '\n') row.description += c;
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace tolvo::console
