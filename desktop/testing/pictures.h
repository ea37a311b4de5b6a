// For the tours that picture the desktop programs: let a window finish painting, then save it.
#pragma once

#include <QApplication>
#include <QString>
#include <QWidget>
#include <cstdio>

namespace tolvo::console::tour {

// Runs the events a shown window still waits for (layout, paint).
inline void Settle() {
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        QApplication::sendPostedEvents();
    }
}

// Saves `widget` as folder/name.png and prints the path.
inline void SavePicture(QWidget& widget, const QString& folder, const QString& name) {
    Settle();
    const QString path = folder + "/" + name + ".png";
    if (!widget.grab().save(path)) std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    std::printf("%s\n", qPrintable(path));
}

}  // namespace tolvo::console::tour
