#include "desktop/message_boxes.h"

#include <QMessageBox>

namespace tolvo::console {

namespace {

QMessageBox::Icon ToQtIcon(BoxIcon icon) {
    switch (icon) {
        case BoxIcon::Information:
            return QMessageBox::Information;
        case BoxIcon::Warning:
            return QMessageBox::Warning;
        case BoxIcon::Error:
            return QMessageBox::Critical;
        case BoxIcon::Question:
            return QMessageBox::Question;
        case BoxIcon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

BoxAnswer DesktopMessageBoxes::Show(QWidget* parent, const BoxRequest& request) {
    QMessageBox box(ToQtIcon(request.icon), request.title, request.text, QMessageBox::NoButton,
                    parent);
    // Texts carry file names and message texts: never read them as rich text.
    box.setTextFormat(Qt::PlainText);
    if (request.buttons == BoxButtons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    const int pressed = box.exec();
    if (request.buttons == BoxButtons::Ok) return BoxAnswer::Ok;
    return pressed == QMessageBox::Yes ? BoxAnswer::Yes : BoxAnswer::No;
}

BoxAnswer RecordedMessageBoxes::Show(QWidget*, const BoxRequest& request) {
    shown_.push_back(request);
    if (request.buttons == BoxButtons::Ok) return BoxAnswer::Ok;
    if (answers_.empty()) return BoxAnswer::Yes;
    const BoxAnswer answer = answers_.front();
    answers_.pop_front();
    return answer;
}

}  // namespace tolvo::console
