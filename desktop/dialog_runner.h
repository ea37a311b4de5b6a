// How the console runs its modal dialogs: exec() on a desktop; tests answer each dialog in
// place instead, so no test waits on a window.
#pragma once

#include <QDialog>

namespace tolvo::console {

class DialogRunner {
  public:
    virtual ~DialogRunner() = default;
    // Shows `dialog` modally and returns its result (QDialog::Accepted or Rejected).
    virtual int Run(QDialog& dialog) = 0;
};

class ModalDialogRunner final : public DialogRunner {
  public:
    int Run(QDialog& dialog) override { return dialog.exec(); }
};

}  // namespace tolvo::console
