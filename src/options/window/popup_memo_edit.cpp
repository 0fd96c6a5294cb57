/*
 * Shows a multi-line text as one line in a grid cell and edits the whole of it in a pop-up. m_memo
 * holds the full text; the line edit shows a shortened form, and the pop-up's editor a working
 * copy filled at each opening. OK passes the copy back through setMemo and tells listeners, while
 * Cancel or Esc leaves m_memo alone.
 */
#include "options/window/popup_memo_edit.h"

#include "platform/widgets/popup_placement.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace gpc {

PopupMemoEdit::PopupMemoEdit(QWidget* parent) : QLineEdit(parent)
{
    setReadOnly(true); // the memo is edited in the pop-up only
    QAction* dropDown = addAction(dropDownIcon(palette().color(QPalette::ButtonText)), QLineEdit::TrailingPosition);
    dropDown->setToolTip(QStringLiteral("Edit (Alt+Down)"));
    connect(dropDown, &QAction::triggered, this, &PopupMemoEdit::showPopup);

    // A child of the editor, so that the grid sees the focus stay inside its editor.
    m_popup = new QFrame(this, Qt::Popup);
    m_popup->setFrameShape(QFrame::StyledPanel);
    m_editor = new QPlainTextEdit(m_popup);
    m_editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_ok = new QPushButton(QStringLiteral("OK"), m_popup);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), m_popup);
    for (QPushButton* b : {m_ok, m_cancel})
        b->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(m_popup);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    layout->addWidget(m_editor, 1);
    layout->addLayout(buttons);
    connect(m_ok, &QPushButton::clicked, this, &PopupMemoEdit::accept);
    connect(m_cancel, &QPushButton::clicked, this, &PopupMemoEdit::hidePopup);
}

// The shown line is derived and m_memo keeps the text whole. For "one\r\ntwo" the LF is at 4,
// left(4) yields "one\r", and removing the CR afterwards leaves "one" and the ellipsis.
void PopupMemoEdit::setMemo(const QString& text)
{
    m_memo = text;
    // The cell shows the first line; the rest is in the pop-up.
    const qsizetype end = text.indexOf(QLatin1Char('\n'));
    QString shown = end < 0 ? text : text.left(end) + QStringLiteral(" \u2026");
    shown.remove(QLatin1Char('\r'));
    setText(shown);
    setCursorPosition(0);
}

void PopupMemoEdit::showPopup()
{
    if (!isEnabled())
        return;
    if (!hasFocus())
        setFocus(Qt::MouseFocusReason);
    // Filling from m_memo at each opening discards text left over from a cancelled edit.
    m_editor->setPlainText(m_memo);
    const QFontMetrics fm(font());
    m_popup->resize(std::max(width(), fm.averageCharWidth() * 50), fm.height() * 12);
    placePopup(m_popup, this);
    m_popup->show();
    // The focus moves after show(), since a hidden widget cannot take it.
    m_editor->setFocus(Qt::PopupFocusReason);
}

void PopupMemoEdit::hidePopup()
{
    // Without this test a call on a closed pop-up would pull the focus back here.
    if (!m_popup->isVisible())
        return;
    m_popup->hide();
    setFocus(Qt::PopupFocusReason);
}

bool PopupMemoEdit::isPopupVisible() const
{
    return m_popup->isVisible();
}

void PopupMemoEdit::accept()
{
    // The editor's own line breaks are LF; CR LF typed elsewhere stays as it was when
    // nothing changed.
    const QString text = m_editor->toPlainText();
    const bool changed = text != QString(m_memo).remove(QLatin1Char('\r'));
    if (changed)
        setMemo(text);
    // The pop-up closes after the memo is stored and before the signal, so a listener finds the
    // new text in memo() and the pop-up gone.
    hidePopup();
    if (changed)
        emit accepted();
}

void PopupMemoEdit::keyPressEvent(QKeyEvent* event)
{
    if (opensPopup(event)) {
        showPopup();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

} // namespace gpc
