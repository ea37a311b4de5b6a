#include "console/console_files.h"

#include <unistd.h>
#include <cerrno>

#include "common/atomic_file.h"
#include "common/paths.h"
#include "common/xml_file.h"

namespace tolvo::console {

std::vector<std::string> DeletePortStartFlags(const std::string& installFolder) {
    std::vector<std::string> errors;
    for (int port = 1; port <= kLastPort; ++port) {
        if (!DeleteStartFlag(installFolder, "port" + PortKey(port))) {
            const int code = errno;
            errors.push_back("cannot delete " + StartFlagPathForPort(installFolder, port) + ": " +
                             SystemErrorText(code));
        }
    }
    return errors;
}

std::vector<std::string> ResetPortStatuses(const std::string& installFolder) {
    std::vector<std::string> errors;
    const std::string folder = ResolvePath(installFolder, "Settings");
    for (const std::string& name : ListXmlFiles(folder)) {
        const Status updated = UpdateXmlFile(
            folder + "/" + name,
            [](pugi::xml_node root) {
                SetChildTexts(root, "Status", "Not Started", NameMatch::Exact);
            },
            Durability::Unflushed);
        if (!updated) errors.push_back(updated.error());
    }
    return errors;
}

std::vector<std::string> DeleteModemInfoFiles(const std::string& installFolder) {
    std::vector<std::string> errors;
    for (int port = 1; port <= kLastPort; ++port) {
        const std::string path = ResolvePath(installFolder, "ModemInfo/M" + PortKey(port) + ".xml");
        if (unlink(path.c_str()) != 0 && errno != ENOENT) {
            const int code = errno;
            errors.push_back("cannot delete " + path + ": " + SystemErrorText(code));
        }
    }
    return errors;
}

Status CreateSettingsFolders(const std::string& installFolder) {
    return CreateFolders(installFolder, {"Settings", "SettingsFS", "ModemInfo"});
}

}  // namespace tolvo::console
