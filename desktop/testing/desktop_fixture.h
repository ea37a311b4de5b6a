// Test-only: what every desktop program's tests use to drive its windows without a screen:
// dialogs answered in place and the named control.
#pragma once

#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/dialog_runner.h"

namespace tolvo::console {

// Answers each modal dialog with the next scripted step; a dialog nobody scripted is
// cancelled. The step may type, click and look; the dialog's result is what it ended with.
class ScriptedDialogs final : public DialogRunner {
  public:
    using Step = std::function<void(QDialog&)>;
    void Then(Step step) { steps_.push_back(std::move(step)); }
    int Run(QDialog& dialog) override {
        shown_.push_back(dialog.objectName().toStdString());
        if (steps_.empty()) {
            dialog.reject();
        } else {
            Step step = std::move(steps_.front());
            steps_.pop_front();
            step(dialog);
            if (dialog.isVisible() || dialog.result() != QDialog::Accepted) dialog.reject();
        }
        return dialog.result();
    }
    const std::vector<std::string>& Shown() const { return shown_; }
    bool Done() const { return steps_.empty(); }

  private:
    std::deque<Step> steps_;
    std::vector<std::string> shown_;
};

// The named control; a test that asks for one that is missing fails there.
template <typename W>
W* Child(QObject& parent, const char* name) {
    W* found = parent.findChild<W*>(name);
    EXPECT_NE(found, nullptr) << "no " << name;
    return found;
}

// Types into each named box, then presses the named button.
inline void TypeAndPress(QDialog& dialog, std::vector<std::pair<const char*, QString>> texts,
                         const char* button) {
    for (const auto& [box, text] : texts)
        Child<QLineEdit>(dialog, box)->setText(text);
    Child<QPushButton>(dialog, button)->click();
}

}  // namespace tolvo::console
