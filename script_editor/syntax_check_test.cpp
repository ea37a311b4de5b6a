// The script hosts' own syntax checks, run for real (perl and node are the defaults).
#include "script_editor/syntax_check.h"

#include <gtest/gtest.h>

#include "common/testing/temp_folder.h"

namespace tolvo::script_editor {
namespace {

class SyntaxCheckTest : public ::testing::Test {
  protected:
    CheckAnswer Check(ScriptType type, const QString& name, const QString& text,
                      int timeoutMs = 60000) {
        return CheckSyntax({install_.path(), type, name, text, timeoutMs});
    }
    TempFolder install_;
};

TEST_F(SyntaxCheckTest, TheHostsAnswerNamesTheScriptNotItsTemporaryCopy) {
    struct Case {
        ScriptType type;
        QString text;
        CheckVerdict verdict;
        QString says;
    };
    const std::vector<Case> cases = {
        {ScriptType::Perl, "my $x = 1;\nprint $x;\n", CheckVerdict::Passed, "hello.pl syntax OK"},
        {ScriptType::Perl, "my $x = ;\n", CheckVerdict::Failed, "at hello.pl line 1"},
        {ScriptType::Javascript, "let x = 1;\n", CheckVerdict::Passed, "no syntax errors"},
        {ScriptType::Javascript, "let x = ;\n", CheckVerdict::Failed, "hello.js:1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const CheckAnswer answer = Check(c.type, "hello", c.text);
        EXPECT_EQ(answer.verdict, c.verdict) << answer.text.toStdString();
        EXPECT_TRUE(answer.text.contains(c.says)) << answer.text.toStdString();
        EXPECT_FALSE(answer.text.contains("/tmp/")) << answer.text.toStdString();
    }
}

TEST_F(SyntaxCheckTest, WhatCannotBeCheckedSaysWhy) {
    EXPECT_EQ(Check(ScriptType::VBScript, "a", "x").text,
              "There is no syntax check for VBScript scripts.");
    install_.Write("ScriptHosts.xml",
                   "<ScriptHosts><PL>/nonexistent/perl</PL><JS></JS></ScriptHosts>");
    const CheckAnswer missing = Check(ScriptType::Perl, "a", "1;");
    EXPECT_EQ(missing.verdict, CheckVerdict::NotChecked);
    EXPECT_TRUE(missing.text.contains("/nonexistent/perl")) << missing.text.toStdString();
    EXPECT_EQ(Check(ScriptType::Javascript, "a", "1;").text,
              "There is no syntax check for Javascript scripts.");
}

TEST_F(SyntaxCheckTest, TheHostOfScriptHostsIsUsedWithItsArguments) {
    install_.Write("ScriptHosts.xml", "<ScriptHosts><PL>perl -Mstrict</PL></ScriptHosts>");
    const CheckAnswer answer = Check(ScriptType::Perl, "s", "$x = 1;\n");
    EXPECT_EQ(answer.verdict, CheckVerdict::Failed);
    EXPECT_TRUE(answer.text.contains("Global symbol \"$x\"")) << answer.text.toStdString();
}

// A name that is no file name, or looks like an option, never reaches the host as one.
TEST_F(SyntaxCheckTest, ANameThatCannotBeAFileIsCheckedAsScript) {
    for (const QString name : {"../x", "-e", "", "a/b"}) {
        const CheckAnswer answer = Check(ScriptType::Perl, name, "1;");
        EXPECT_EQ(answer.text, "script.pl syntax OK") << name.toStdString();
    }
}

TEST_F(SyntaxCheckTest, AHostThatDoesNotAnswerInTimeIsStopped) {
    const CheckAnswer answer = Check(ScriptType::Perl, "slow", "BEGIN { sleep 600 }\n", 500);
    EXPECT_EQ(answer.verdict, CheckVerdict::NotChecked);
    EXPECT_TRUE(answer.text.contains("did not finish")) << answer.text.toStdString();
}

}  // namespace
}  // namespace tolvo::script_editor
