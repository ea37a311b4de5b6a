#include "script_editor/syntax_check.h"

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include "common/atomic_file.h"
#include "common/scripts.h"
#include "common/text.h"

namespace tolvo::script_editor {
namespace {

// A host's answer longer than this is cut: a message box is no place for megabytes.
constexpr int kMaxAnswer = 8000;
// Starting is bounded apart from the check: a missing program fails at once, and a loaded
// machine must not turn a slow start into "could not run".
constexpr int kStartTimeoutMs = 30000;

// The host's extra argument that makes it compile only; empty when none is known.
QString CheckOption(ScriptType type) {
    switch (type) {
        case ScriptType::Perl:
            return QStringLiteral("-c");
        case ScriptType::Javascript:
            return QStringLiteral("--check");
        case ScriptType::VBScript:
            break;
    }
    return {};
}

std::string HostKey(ScriptType type) {
    std::string extension(ExtensionOf(type));
    return extension.substr(1);
}

// The copy's file name: the script's own, so the host's messages name it.
QString CopyName(const CheckRequest& request) {
    QString name = request.scriptName;
    if (name.trimmed().isEmpty() || !CheckScriptName(name.toStdString()).empty() ||
        name.startsWith('-')) {
        name = QStringLiteral("script");
    }
    return name + QString::fromLatin1(ExtensionOf(request.type).data()).toLower();
}

CheckAnswer NotChecked(const QString& text) {
    return {CheckVerdict::NotChecked, text};
}

QString Cut(QString text) {
    text = text.trimmed();
    if (text.size() > kMaxAnswer) text = text.left(kMaxAnswer) + QStringLiteral("\n...");
    return text;
}

}  // namespace

CheckAnswer CheckSyntax(const CheckRequest& request) {
    const QString typeName = QString::fromLatin1(TypeName(request.type).data());
    const QString option = CheckOption(request.type);
    const std::vector<std::string> host =
        ScriptHost(request.installFolder, HostKey(request.type));
    if (option.isEmpty() || host.empty()) {
        return NotChecked("There is no syntax check for " + typeName + " scripts.");
    }
    QTemporaryDir folder;
    if (!folder.isValid()) {
        return NotChecked("The syntax check needs a temporary folder: " + folder.errorString());
    }
    const QString copy = folder.filePath(CopyName(request));
    const Result<WriteOutcome> written =
        WriteFileAtomic(copy.toStdString(), Trim(request.text.toStdString()), Durability::Unflushed,
                        Existing::Replace);
    if (!written) return NotChecked(QString::fromStdString(written.error()));

    QStringList arguments;
    for (size_t i = 1; i < host.size(); ++i)
        arguments << QString::fromStdString(host[i]);
    arguments << option << copy;
    const QString program = QString::fromStdString(host[0]);
    QProcess process;
    process.setWorkingDirectory(folder.path());
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(kStartTimeoutMs)) {
        return NotChecked("The syntax check could not run " + program + ": " +
                          process.errorString());
    }
    if (!process.waitForFinished(request.timeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
        return NotChecked(QStringLiteral("The syntax check by %1 did not finish within %2 seconds "
                                         "and was stopped.")
                              .arg(program)
                              .arg(request.timeoutMs / 1000.0));
    }
    // The host names the copy by its full path; the operator knows the script by its name.
    QString answer = Cut(QString::fromUtf8(process.readAll()).replace(folder.path() + '/', ""));
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0) {
        return {CheckVerdict::Passed, answer.isEmpty() ? program + ": no syntax errors." : answer};
    }
    if (answer.isEmpty()) answer = program + QStringLiteral(" failed with no message.");
    return {CheckVerdict::Failed, answer};
}

}  // namespace tolvo::script_editor
