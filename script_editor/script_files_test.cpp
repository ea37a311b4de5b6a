// The Scripts folder as the editor lists, reads and writes it.
#include "script_editor/script_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <set>

#include "common/atomic_file.h"
#include "common/testing/temp_folder.h"

namespace tolvo::script_editor {
namespace {

class ScriptFilesTest : public ::testing::Test {
  protected:
    std::string Script(const std::string& name, const std::string& text = "x") {
        return install_.Write("Scripts/" + name, text);
    }
    std::string Read(const std::string& name) {
        const Result<std::string> text = ReadWholeFile(install_ / ("Scripts/" + name));
        return text ? *text : "<missing: " + text.error() + ">";
    }
    // Every name in the folder, hidden ones included, so a left-over temporary shows.
    std::set<std::string> FolderNames() {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(install_ / "Scripts"))
            names.insert(entry.path().filename().string());
        return names;
    }

    TempFolder install_;
    ScriptStore store_{install_.path()};
};

TEST_F(ScriptFilesTest, ListsVBScriptThenJavascriptThenPerlWithoutTheirExtensions) {
    for (const char* name : {"b.vbs", "A.VBS", "x.js", "hello.Pl", "hello.js", "notes.txt",
                             "old.vbs.bak", "my.vbs.pl"}) {
        Script(name);
    }
    install_.MakeFolder("Scripts/folder.pl");
    const ScriptList list = store_.ListNames();
    EXPECT_EQ(list.error, "");
    EXPECT_EQ(list.names, (std::vector<std::string>{"A", "b", "hello", "x", "hello", "my.vbs"}));
}

TEST_F(ScriptFilesTest, AMissingScriptsFolderListsNothingAndIsNoError) {
    const ScriptList list = store_.ListNames();
    EXPECT_TRUE(list.names.empty());
    EXPECT_EQ(list.error, "");
}

TEST_F(ScriptFilesTest, ChoosingANameShowsTheLastTypeFoundPerlOverJavascriptOverVBScript) {
    struct Case {
        std::vector<std::pair<const char*, const char*>> files;
        bool found;
        std::string text;
        std::optional<ScriptType> type;
    };
    const std::vector<Case> cases = {
        {{{"s.vbs", "vb"}, {"s.js", "js"}, {"s.pl", "pl"}}, true, "pl", ScriptType::Perl},
        {{{"s.VBS", "vb"}, {"s.JS", "js"}}, true, "js", ScriptType::Javascript},
        {{{"s.vbs", "vb\r\n"}}, true, "vb\r\n", ScriptType::VBScript},
        // An empty file empties the text and leaves the type of the one before.
        {{{"s.js", "js"}, {"s.pl", ""}}, true, "", ScriptType::Javascript},
        {{{"s.pl", ""}}, true, "", std::nullopt},
        {{{"other.pl", "pl"}}, false, "", std::nullopt},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(install_ / "Scripts");
        install_.MakeFolder("Scripts");
        for (const auto& [name, text] : c.files)
            Script(name, text);
        SCOPED_TRACE(c.files.front().first);
        const Result<ChosenScript> chosen = store_.Choose("s");
        ASSERT_TRUE(chosen.ok()) << chosen.error();
        EXPECT_EQ(chosen->found, c.found);
        EXPECT_EQ(chosen->text, c.text);
        EXPECT_EQ(chosen->type, c.type);
    }
}

TEST_F(ScriptFilesTest, ANewScriptGetsTheUpperCaseExtensionAndIsNeverReplaced) {
    install_.MakeFolder("Scripts");
    EXPECT_EQ(*store_.SaveNew("hello", ScriptType::Perl, "print 1;\n"), SaveOutcome::Saved);
    EXPECT_EQ(FolderNames(), std::set<std::string>{"hello.PL"});
    EXPECT_EQ(*store_.SaveNew("hello", ScriptType::Perl, "other"), SaveOutcome::NameTaken);
    EXPECT_EQ(*store_.SaveNew("HELLO", ScriptType::Perl, "other"), SaveOutcome::NameTaken);
    EXPECT_EQ(Read("hello.PL"), "print 1;\n");
    // The same name of another type is another script.
    EXPECT_EQ(*store_.SaveNew("hello", ScriptType::Javascript, "x"), SaveOutcome::Saved);
}

TEST_F(ScriptFilesTest, BlanksAtBothEndsGoAndLineBreaksStay) {
    install_.MakeFolder("Scripts");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"   print 1;\n", "print 1;\n"},
        {"print 1;\n   ", "print 1;\n"},
        {"\n  print 1;  \n", "\n  print 1;  \n"},
        {"\tprint 1;", "\tprint 1;"},
        {"    ", ""},
    };
    int n = 0;
    for (const auto& [typed, written] : cases) {
        const std::string name = "s" + std::to_string(n++);
        ASSERT_EQ(*store_.SaveNew(name, ScriptType::Perl, typed), SaveOutcome::Saved);
        EXPECT_EQ(Read(name + ".PL"), written) << typed;
    }
}

TEST_F(ScriptFilesTest, ANameThatWouldLeaveTheFolderOrAMissingFolderIsAnError) {
    EXPECT_NE(store_.SaveNew("hello", ScriptType::Perl, "x").error().find("does not exist"),
              std::string::npos);
    install_.MakeFolder("Scripts");
    install_.MakeFolder("Other");
    for (const char* name : {"../Other/evil", "a/b", "/tmp/evil"}) {
        const Result<SaveOutcome> saved = store_.SaveNew(name, ScriptType::Perl, "x");
        EXPECT_FALSE(saved.ok()) << name;
        EXPECT_FALSE(store_.SaveEdited(name, ScriptType::Perl, "x").ok()) << name;
    }
    EXPECT_TRUE(std::filesystem::is_empty(install_ / "Other"));
}

TEST_F(ScriptFilesTest, AnEditedScriptKeepsItsNameAndEndsWithTheUpperCaseExtension) {
    Script("hello.pl", "old");
    Script("keep.js", "js");
    EXPECT_EQ(*store_.SaveEdited("hello", ScriptType::Perl, "  new\n"), SaveOutcome::Saved);
    EXPECT_EQ(FolderNames(), (std::set<std::string>{"hello.PL", "keep.js"}));
    EXPECT_EQ(Read("hello.PL"), "new\n");
    // The type of an existing script cannot change here.
    EXPECT_EQ(*store_.SaveEdited("keep", ScriptType::Perl, "x"), SaveOutcome::NotFound);
    EXPECT_EQ(*store_.SaveEdited("", ScriptType::Perl, "x"), SaveOutcome::NotFound);
    // Only a file named by the extension alone answers to no name.
    Script(".PL", "");
    EXPECT_EQ(*store_.SaveEdited("", ScriptType::Perl, "x"), SaveOutcome::Saved);
}

// A full disk or a read-only file system fails at the flush: the old script and the folder
// stay as they were.
TEST_F(ScriptFilesTest, AFailedWriteKeepsTheOldScriptAndLeavesNoTemporary) {
    for (const int code : {ENOSPC, EROFS, EIO}) {
        std::filesystem::remove_all(install_ / "Scripts");
        Script("hello.pl", "old text");
        const ScriptStore failing(install_.path(), [code](int, FlushTarget target) {
            return target == FlushTarget::File ? code : 0;
        });
        const Result<SaveOutcome> edited = failing.SaveEdited("hello", ScriptType::Perl, "new");
        EXPECT_FALSE(edited.ok());
        EXPECT_NE(edited.error().find(SystemErrorText(code)), std::string::npos) << edited.error();
        const Result<SaveOutcome> added = failing.SaveNew("fresh", ScriptType::Perl, "new");
        EXPECT_FALSE(added.ok());
        EXPECT_EQ(FolderNames(), std::set<std::string>{"hello.pl"});
        EXPECT_EQ(Read("hello.pl"), "old text");
    }
}

}  // namespace
}  // namespace tolvo::script_editor
