#include "common/script_hosts.h"

#include <gtest/gtest.h>

#include "common/temp_folder.h"

namespace tolvo {
namespace {

using Words = std::vector<std::string>;

TEST(ScriptHosts, DefaultsWithoutTheFileOrWhenItCannotBeRead) {
    for (const char* content : {static_cast<const char*>(nullptr), "<ScriptHosts><PL>"}) {
        TempFolder install;
        if (content) install.Write("ScriptHosts.xml", content);
        EXPECT_EQ(ScriptHostCommand(install.path(), "PL"), Words{"perl"});
        EXPECT_EQ(ScriptHostCommand(install.path(), "JS"), Words{"node"});
        EXPECT_EQ(ScriptHostCommand(install.path(), "VBS"), Words{});
    }
}

TEST(ScriptHosts, AnElementOfAnyCaseNamesTheCommandSplitAtBlanks) {
    TempFolder install;
    install.Write("scripthosts.xml",
                  "<ScriptHosts><vbs>  wine  cscript.exe </vbs><JS></JS></ScriptHosts>");
    EXPECT_EQ(ScriptHostCommand(install.path(), "VBS"), (Words{"wine", "cscript.exe"}));
    EXPECT_EQ(ScriptHostCommand(install.path(), "JS"), Words{});  // present and empty: not run
    EXPECT_EQ(ScriptHostCommand(install.path(), "PL"), Words{"perl"});
}

}  // namespace
}  // namespace tolvo
