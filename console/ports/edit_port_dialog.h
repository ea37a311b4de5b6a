// "Edit Port" (frmEditCom): changes an existing port's settings in place.
#pragma once

#include "console/ports/port_form.h"

class QLabel;

namespace tolvo::console {

class FrmEditCom : public PortDialogBase {
    Q_OBJECT
  public:
    FrmEditCom(PortDialogContext context, const QString& portKey);

  private:
    void LoadComDetails();
    void Save() override;

    std::string portKey_;
    std::string settingsPath_;
    bool loaded_ = false;      // the file was read into the controls
    bool unreadable_ = false;  // it exists but could not be read: a save writes nothing
    QLabel* const lblComPort;
};

}  // namespace tolvo::console
