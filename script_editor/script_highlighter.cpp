#include "script_editor/script_highlighter.h"

#include <QColor>
#include <QSet>

namespace tolvo::script_editor {
namespace {

const QSet<QString>& PerlKeywords() {
    static const QSet<QString> words = {
        "my",    "our",     "local",   "sub",   "if",    "elsif", "else",   "unless", "while",
        "until", "for",     "foreach", "do",    "last",  "next",  "redo",   "return", "use",
        "no",    "require", "package", "eq",    "ne",    "lt",    "gt",     "le",     "ge",
        "cmp",   "and",     "or",      "not",   "xor",   "print", "printf", "die",    "warn",
        "open",  "close",   "defined", "undef", "shift", "push",  "pop",    "split",  "join",
        "exit",  "qw",      "BEGIN",   "END"};
    return words;
}

const QSet<QString>& JavascriptKeywords() {
    static const QSet<QString> words = {
        "var",    "let",    "const",      "function", "return",  "if",     "else",      "for",
        "while",  "do",     "switch",     "case",     "default", "break",  "continue",  "new",
        "delete", "typeof", "instanceof", "in",       "of",      "try",    "catch",     "finally",
        "throw",  "class",  "extends",    "super",    "this",    "null",   "undefined", "true",
        "false",  "async",  "await",      "yield",    "import",  "export", "from",      "require"};
    return words;
}

bool IsWordStart(QChar c) {
    return c.isLetter() || c == '_';
}
bool IsWordChar(QChar c) {
    return c.isLetterOrNumber() || c == '_';
}

}  // namespace

ScriptHighlighter::ScriptHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {}

void ScriptHighlighter::SetType(std::optional<ScriptType> type) {
    if (type == type_) return;
    type_ = type;
    rehighlight();
}

QTextCharFormat ScriptHighlighter::FormatOf(Highlight kind) {
    QTextCharFormat format;
    switch (kind) {
        case Highlight::Keyword:
            format.setForeground(QColor(0x00, 0x33, 0x99));
            format.setFontWeight(QFont::Bold);
            break;
        case Highlight::String:
            format.setForeground(QColor(0x99, 0x33, 0x00));
            break;
        case Highlight::Comment:
            format.setForeground(QColor(0x40, 0x80, 0x40));
            format.setFontItalic(true);
            break;
        case Highlight::Number:
            format.setForeground(QColor(0x80, 0x00, 0x80));
            break;
        case Highlight::Variable:
            format.setForeground(QColor(0x00, 0x70, 0x80));
            break;
        case Highlight::Plain:
            break;
    }
    return format;
}

void ScriptHighlighter::highlightBlock(const QString& text) {
    if (type_ == ScriptType::Perl) {
        setCurrentBlockState(ScanPerl(text));
    } else if (type_ == ScriptType::Javascript) {
        setCurrentBlockState(ScanJavascript(text));
    } else {
        setCurrentBlockState(kNormal);
    }
}

// The end of a quoted string starting at `start` (a backslash escapes the next character);
// the line's end when it is not closed.
int ScriptHighlighter::SkipString(const QString& text, int start) {
    const QChar quote = text[start];
    int i = start + 1;
    while (i < text.size() && text[i] != quote) {
        i += text[i] == '\\' ? 2 : 1;
    }
    const int end = std::min<int>(i + 1, text.size());
    setFormat(start, end - start, FormatOf(Highlight::String));
    return end;
}

// A word, number or (in Perl) variable at `start`; returns where it ends.
int ScriptHighlighter::ScanWord(const QString& text, int start, bool perl) {
    int i = start;
    const QChar c = text[i];
    if (c.isDigit()) {
        while (i < text.size() && (text[i].isLetterOrNumber() || text[i] == '.'))
            ++i;
        setFormat(start, i - start, FormatOf(Highlight::Number));
        return i;
    }
    if (perl && (c == '$' || c == '@' || c == '%')) {
        ++i;
        if (i < text.size() && text[i] == '#') ++i;  // $#array: its last index, not a comment
        while (i < text.size() && (IsWordChar(text[i]) || text[i] == ':'))
            ++i;
        if (i - start > 1) setFormat(start, i - start, FormatOf(Highlight::Variable));
        return i;
    }
    while (i < text.size() && IsWordChar(text[i]))
        ++i;
    if (i == start) return start + 1;
    const QString word = text.mid(start, i - start);
    if ((perl ? PerlKeywords() : JavascriptKeywords()).contains(word)) {
        setFormat(start, i - start, FormatOf(Highlight::Keyword));
    }
    return i;
}

int ScriptHighlighter::ScanPerl(const QString& text) {
    // POD runs from a line starting "=word" to a line starting "=cut".
    if (previousBlockState() == kPod ||
        (text.startsWith('=') && text.size() > 1 && text[1].isLetter())) {
        setFormat(0, text.size(), FormatOf(Highlight::Comment));
        return text.startsWith(QStringLiteral("=cut")) ? kNormal : kPod;
    }
    for (int i = 0; i < text.size();) {
        const QChar c = text[i];
        if (c == '#') {
            setFormat(i, text.size() - i, FormatOf(Highlight::Comment));
            break;
        }
        if (c == '"' || c == '\'' || c == '`') {
            i = SkipString(text, i);
        } else if (IsWordStart(c) || c.isDigit() || c == '$' || c == '@' || c == '%') {
            i = ScanWord(text, i, true);
        } else {
            ++i;
        }
    }
    return kNormal;
}

int ScriptHighlighter::ScanJavascript(const QString& text) {
    int i = 0;
    if (previousBlockState() == kBlockComment) {
        const int close = text.indexOf(QStringLiteral("*/"));
        if (close < 0) {
            setFormat(0, text.size(), FormatOf(Highlight::Comment));
            return kBlockComment;
        }
        i = close + 2;
        setFormat(0, i, FormatOf(Highlight::Comment));
    }
    while (i < text.size()) {
        const QChar c = text[i];
        if (text.mid(i, 2) == QStringLiteral("//")) {
            setFormat(i, text.size() - i, FormatOf(Highlight::Comment));
            break;
        }
        if (text.mid(i, 2) == QStringLiteral("/*")) {
            const int close = text.indexOf(QStringLiteral("*/"), i + 2);
            if (close < 0) {
                setFormat(i, text.size() - i, FormatOf(Highlight::Comment));
                return kBlockComment;
            }
            setFormat(i, close + 2 - i, FormatOf(Highlight::Comment));
            i = close + 2;
        } else if (c == '"' || c == '\'' || c == '`') {
            i = SkipString(text, i);
        } else if (IsWordStart(c) || c.isDigit()) {
            i = ScanWord(text, i, false);
        } else {
            ++i;
        }
    }
    return kNormal;
}

}  // namespace tolvo::script_editor
