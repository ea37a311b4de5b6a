// Every message box of the console goes through this interface, so that tests answer the
// boxes and read their texts, icons and titles.
#pragma once

#include <QString>
#include <deque>
#include <vector>

class QWidget;

namespace tolvo::console {

enum class BoxIcon { None, Information, Warning, Error, Question };
enum class BoxButtons { Ok, YesNo };
enum class BoxAnswer { Ok, Yes, No };

struct BoxRequest {
    QString text;
    BoxIcon icon = BoxIcon::None;
    BoxButtons buttons = BoxButtons::Ok;
    QString title = QStringLiteral("tolvoSMS");
};

class MessageBoxes {
  public:
    virtual ~MessageBoxes() = default;
    virtual BoxAnswer Show(QWidget* parent, const BoxRequest& request) = 0;

    void Inform(QWidget* parent, const QString& text) {
        Show(parent, {text, BoxIcon::Information});
    }
    void Warn(QWidget* parent, const QString& text) { Show(parent, {text, BoxIcon::Warning}); }
    void Fail(QWidget* parent, const QString& text) { Show(parent, {text, BoxIcon::Error}); }
    void Plain(QWidget* parent, const QString& text) { Show(parent, {text, BoxIcon::None}); }
    bool AskYesNo(QWidget* parent, const QString& text) {
        return Show(parent, {text, BoxIcon::Question, BoxButtons::YesNo}) == BoxAnswer::Yes;
    }
};

// Real, modal QMessageBox boxes.
class DesktopMessageBoxes : public MessageBoxes {
  public:
    BoxAnswer Show(QWidget* parent, const BoxRequest& request) override;
};

// For tests: records every box and answers questions from a queue (Yes when it is empty).
class RecordedMessageBoxes : public MessageBoxes {
  public:
    BoxAnswer Show(QWidget* parent, const BoxRequest& request) override;

    void QueueAnswer(BoxAnswer answer) { answers_.push_back(answer); }
    const std::vector<BoxRequest>& Shown() const { return shown_; }
    QString LastText() const { return shown_.empty() ? QString() : shown_.back().text; }
    void Clear() { shown_.clear(); }

  private:
    std::deque<BoxAnswer> answers_;
    std::vector<BoxRequest> shown_;
};

}  // namespace tolvo::console
