// Colours for Perl and Javascript in the script boxes: keywords, strings, comments, numbers
// and Perl's variables. VBScript and a box with no type stay plain.
#pragma once

#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <optional>

#include "script_editor/script_files.h"

namespace tolvo::script_editor {

enum class Highlight { Plain, Keyword, String, Comment, Number, Variable };

class ScriptHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
  public:
    explicit ScriptHighlighter(QTextDocument* document);

    void SetType(std::optional<ScriptType> type);
    std::optional<ScriptType> Type() const { return type_; }
    // The format each kind is shown with.
    static QTextCharFormat FormatOf(Highlight kind);

  protected:
    void highlightBlock(const QString& text) override;

  private:
    // Block states carried to the next line.
    enum State { kNormal = -1, kBlockComment = 1, kPod = 2 };

    int ScanPerl(const QString& text);
    int ScanJavascript(const QString& text);
    int SkipString(const QString& text, int start);
    int ScanWord(const QString& text, int start, bool perl);

    std::optional<ScriptType> type_;
};

}  // namespace tolvo::script_editor
