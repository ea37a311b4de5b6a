// "Add Port" (frmAddCom): a new port's settings file, signal file and folders.
#pragma once

#include <QStringList>

#include "console/ports/port_form.h"

class QComboBox;

namespace tolvo::console {

class FrmAddCom : public PortDialogBase {
    Q_OBJECT
  public:
    // `configured`: the ports of the port list, which are not offered again.
    FrmAddCom(PortDialogContext context, const QStringList& configured);

    // COM1 to COM24 without the configured ones, in ascending order.
    static QStringList OfferedPorts(const QStringList& configured);

  private:
    void Save() override;
    bool CheckNumbers();
    Status WritePortFiles(const std::string& portKey, bool& existed);

    QComboBox* const cboComPort;
};

}  // namespace tolvo::console
