// "Report Preview" (FrmInitRptSplash): the small window shown while a report is prepared, with
// "Initializing Report" and "Please wait...". Centred horizontally, its centre 700 twips
// (about 47 pixels at 96 dpi) above the centre of the screen.
#pragma once

#include <QWidget>

namespace tolvo::reports {

class FrmInitRptSplash : public QWidget {
    Q_OBJECT
  public:
    explicit FrmInitRptSplash(QWidget* owner = nullptr);
    // Shows the window without blocking, in front, and paints it at once.
    void ShowNow();
};

}  // namespace tolvo::reports
