// The colours of the script boxes follow the language's own reading of a line.
#include "script_editor/script_highlighter.h"

#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace tolvo::script_editor {
namespace {

// The kind shown at each character of a line, as one letter: k keyword, s string, c comment,
// n number, v variable, . plain.
QString Kinds(const QTextBlock& block) {
    QString kinds(block.length() - 1, '.');
    const std::vector<std::pair<Highlight, QChar>> letters = {
        {Highlight::Keyword, 'k'}, {Highlight::String, 's'},   {Highlight::Comment, 'c'},
        {Highlight::Number, 'n'},  {Highlight::Variable, 'v'},
    };
    for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
        for (const auto& [kind, letter] : letters) {
            if (range.format == ScriptHighlighter::FormatOf(kind)) {
                for (int i = range.start; i < range.start + range.length; ++i)
                    kinds[i] = letter;
            }
        }
    }
    return kinds;
}

QStringList Highlighted(std::optional<ScriptType> type, const QString& text) {
    QTextDocument document(text);
    ScriptHighlighter highlighter(&document);
    highlighter.SetType(type);
    QStringList lines;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        lines << Kinds(block);
    return lines;
}

TEST(ScriptHighlighter, PerlStringsHideTheirHashAndVariablesAreNotComments) {
    EXPECT_EQ(
        Highlighted(ScriptType::Perl, "my $x = \"a # b\"; # note\nprint $#a, 42;\n=pod\nmy\n=cut"),
        (QStringList{"kk.vv...sssssss..cccccc", "kkkkk.vvv..nn.", "cccc", "cc", "cccc"}));
}

TEST(ScriptHighlighter, JavascriptBlockCommentsSpanLinesAndStringsHideSlashes) {
    EXPECT_EQ(Highlighted(ScriptType::Javascript, "/* a\nb */ var s = '//';\nx(1); // y"),
              (QStringList{"cccc", "cccc.kkk.....ssss.", "..n...cccc"}));
}

TEST(ScriptHighlighter, VBScriptAndNoTypeStayPlain) {
    for (const std::optional<ScriptType> type :
         {std::optional<ScriptType>(ScriptType::VBScript), std::optional<ScriptType>()}) {
        EXPECT_EQ(Highlighted(type, "Dim x ' note"), QStringList{"............"});
    }
}

}  // namespace
}  // namespace tolvo::script_editor
