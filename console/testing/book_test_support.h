// Test-only: a main window stand-in for the Command Line tab, and spreadsheet fixtures that the
// tests write themselves (.xls through python3-xlwt, .xlsx through python3's zipfile).
#pragma once

#include <QWidget>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/atomic_file.h"
#include "console/main_window_host.h"
#include "console/sending/address_book.h"
#include "console/testing/console_fixture.h"

namespace tolvo::console {

class FakeHost final : public MainWindowHost {
  public:
    FakeHost(std::string installFolder, MessageBoxes& boxes)
        : installFolder_(std::move(installFolder)), boxes_(boxes) {}
    QWidget* Window() override { return &window_; }
    MessageBoxes& Boxes() override { return boxes_; }
    const std::string& InstallFolder() const override { return installFolder_; }
    bool AskPassword(GuardFlag) override { return true; }
    void ReportError(const QString& sourceTag, const QString& description) override {
        errors.push_back(sourceTag + " " + description);
    }
    void OpenHelp(const QString& topic) override { help.push_back(topic); }

    std::vector<QString> errors;
    std::vector<QString> help;

  private:
    QWidget window_;
    std::string installFolder_;
    MessageBoxes& boxes_;
};

inline BookContext TestContext(const std::string& installFolder, MessageBoxes& boxes,
                               ScriptedDialogs& dialogs) {
    BookContext context;
    context.installFolder = installFolder;
    context.boxes = &boxes;
    context.runDialog = [&dialogs](QDialog& dialog) { return dialogs.Run(dialog); };
    return context;
}

// Runs a Python 3 program given as text; true when it exits with 0.
inline bool RunPython(const std::string& folder, const std::string& program) {
    std::string script = folder + "/fixture.py";
    if (!WriteFileAtomic(script, program, Durability::Unflushed, Existing::Replace)) return false;
    // Debian's interpreter, where python3-xlwt is installed.
    std::string command = "/usr/bin/python3 '" + script + "'";
    return std::system(command.c_str()) == 0;
}

}  // namespace tolvo::console
