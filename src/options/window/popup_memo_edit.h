#pragma once

#include <QLineEdit>

class QFrame;
class QPlainTextEdit;
class QPushButton;

namespace gpc {

// A memo edited in a pop-up: the cell shows the first line, the drop-down button (or
// Alt+Down, F4) opens a multi-line editor with both scroll bars and no word wrap. OK
// takes its text, Cancel or Esc leaves the memo as it was.
class PopupMemoEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit PopupMemoEdit(QWidget* parent = nullptr);

    QString memo() const { return m_memo; }
    void setMemo(const QString& text);

    void showPopup();
    void hidePopup();
    bool isPopupVisible() const;
    QPlainTextEdit* popupEditor() const { return m_editor; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }

signals:
    // The user changed the memo and took it with OK.
    void accepted();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void accept();

    QString m_memo;
    QFrame* m_popup = nullptr;
    QPlainTextEdit* m_editor = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};

} // namespace gpc
