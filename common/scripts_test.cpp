#include "common/scripts.h"

#include <gtest/gtest.h>

#include "common/testing/temp_folder.h"

namespace tolvo {
namespace {

TEST(ListScriptEntries, NamesEachScriptByItsKindInCaseInsensitiveOrder) {
    const TempFolder install;
    for (const char* name : {"b.PL", "A.vbs", "c.js", "notes.txt", "d.pl.bak", ".hidden.pl"})
        install.Write(std::string("scripts/") + name, "");
    install.MakeFolder("scripts/folder.pl");
    EXPECT_EQ(ListScriptEntries(install.path()),
              (std::vector<std::string>{"A(VBScript)", "b(Perl)", "c(Javascript)"}));
    EXPECT_TRUE(ListScriptEntries(install / "missing").empty());
}

TEST(ScriptCommand, RunsTheFileThroughTheHostOfItsKind) {
    const TempFolder install;
    install.Write("ScriptHosts.xml",
                  "<ScriptHosts><VBS></VBS><JS>node --no-warnings</JS></ScriptHosts>");
    const struct {
        const char* path;
        std::vector<std::string> argv;  // empty: refused
    } cases[] = {
        {"/s/a.js", {"node", "--no-warnings", "/s/a.js"}},
        {"/s/a.PL", {"perl", "/s/a.PL"}},  // the default host
        {"/s/a.vbs", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_TRUE(IsScriptPath(c.path));
        const Result<std::vector<std::string>> argv = ScriptCommand(install.path(), c.path);
        EXPECT_EQ(argv.ok(), !c.argv.empty()) << argv.error();
        if (argv) {
            EXPECT_EQ(*argv, c.argv);
        }
    }
    EXPECT_FALSE(IsScriptPath("/s.pl/notify"));
    EXPECT_FALSE(IsScriptPath("/s/notify.exe"));
}

using Words = std::vector<std::string>;

TEST(ScriptHosts, DefaultsWithoutTheFileOrWhenItCannotBeRead) {
    for (const char* content : {static_cast<const char*>(nullptr), "<ScriptHosts><PL>"}) {
        TempFolder install;
        if (content) install.Write("ScriptHosts.xml", content);
        EXPECT_EQ(ScriptHost(install.path(), "PL"), Words{"perl"});
        EXPECT_EQ(ScriptHost(install.path(), "JS"), Words{"node"});
        EXPECT_EQ(ScriptHost(install.path(), "VBS"), Words{});
    }
}

TEST(ScriptHosts, AnElementOfAnyCaseNamesTheCommandSplitAtBlanks) {
    TempFolder install;
    install.Write("scripthosts.xml",
                  "<ScriptHosts><vbs>  wine  cscript.exe </vbs><JS></JS></ScriptHosts>");
    EXPECT_EQ(ScriptHost(install.path(), "VBS"), (Words{"wine", "cscript.exe"}));
    EXPECT_EQ(ScriptHost(install.path(), "JS"), Words{});  // present and empty: not run
    EXPECT_EQ(ScriptHost(install.path(), "PL"), Words{"perl"});
}

}  // namespace
}  // namespace tolvo
