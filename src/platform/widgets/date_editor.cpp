/*
 * Keeps an optional date in m_date and treats the line edit's text as a rendering of it. Typed
 * text is parsed on commit, calendar picks arrive as dates, and setDate is the one place that
 * changes m_date and emits dateChanged. The popup is built once and reused; m_entered stays set
 * while it is open, so a trip to the calendar is not a leave.
 */
#include "platform/widgets/date_editor.h"

#include "platform/services/clock.h"
#include "platform/widgets/focus_leave.h"
#include "platform/widgets/popup_placement.h"

#include <QAction>
#include <QCalendarWidget>
#include <QFocusEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace gpc {

DateEditor::DateEditor(QWidget* parent) : QLineEdit(parent), m_format(QStringLiteral("dd/MM/yyyy"))
{
    m_dropDown = addAction(dropDownIcon(palette().color(QPalette::ButtonText)), QLineEdit::TrailingPosition);
    m_dropDown->setToolTip(QStringLiteral("Calendar (Alt+Down)"));
    connect(m_dropDown, &QAction::triggered, this, &DateEditor::showPopup);

    m_popup = new QFrame(this, Qt::Popup);
    m_popup->setFrameShape(QFrame::StyledPanel);
    m_calendar = new QCalendarWidget(m_popup);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_calendar->setGridVisible(false);
    m_today = new QPushButton(QStringLiteral("Today"), m_popup);
    m_clear = new QPushButton(QStringLiteral("Clear"), m_popup);
    for (QPushButton* b : {m_today, m_clear})
        b->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_today);
    buttons->addWidget(m_clear);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(m_popup);
    layout->setContentsMargins(4, 4, 4, 6);
    layout->setSpacing(6);
    layout->addWidget(m_calendar);
    layout->addLayout(buttons);

    connect(m_calendar, &QCalendarWidget::clicked, this, &DateEditor::choose);
    connect(m_calendar, &QCalendarWidget::activated, this, &DateEditor::choose);
    connect(m_today, &QPushButton::clicked, this, [this] { choose(currentDateTime().date()); });
    connect(m_clear, &QPushButton::clicked, this, [this] { choose(QDate()); });
}

DateEditor::~DateEditor() = default;

void DateEditor::setDate(const QDate& date)
{
    const QDate stored = date.isValid() ? date : QDate();
    const bool changed = stored != m_date;
    m_date = stored;
    // Runs even when the date is unchanged, so 5/3/2024 typed over 05/03/2024 is rewritten in
    // full.
    refreshText();
    if (changed)
        emit dateChanged(m_date);
}

void DateEditor::clear()
{
    setDate(QDate());
}

void DateEditor::setSerialDate(double serial)
{
    setDate(serialToDate(serial));
}

void DateEditor::setDisplayFormat(const QString& format)
{
    m_format = format;
    refreshText();
}

void DateEditor::refreshText()
{
    const QString shown = m_date.isValid() ? m_date.toString(m_format) : QString();
    // setText drops the undo history and moves the cursor to the end, so it is skipped when the
    // text already matches.
    if (text() != shown)
        setText(shown);
}

QDate DateEditor::parse(const QString& text) const
{
    // Days and months may be typed with one digit as well as two.
    QString relaxed = m_format;
    // The default dd/MM/yyyy becomes d/M/yyyy, which reads 5/3/2024 as 5 March.
    relaxed.replace(QStringLiteral("dd"), QStringLiteral("d")).replace(QStringLiteral("MM"), QStringLiteral("M"));
    const QDate date = QDate::fromString(text, relaxed);
    // The exact format is still needed: MMM shrinks to MM above, so 05 Mar 2024 under dd MMM yyyy
    // is read only here.
    return date.isValid() ? date : QDate::fromString(text, m_format);
}

void DateEditor::commitTypedText()
{
    // Typing sets this flag and setText resets it, so text written by refreshText is not parsed
    // back.
    if (!isModified())
        return;
    setModified(false);
    const QString typed = text().trimmed();
    if (typed.isEmpty()) {
        setDate(QDate());
        return;
    }
    const QDate date = parse(typed);
    if (date.isValid())
        setDate(date);
    else
        refreshText(); // not a date: the previous one stays
}

void DateEditor::choose(const QDate& date)
{
    // The popup closes before setDate, so dateChanged listeners run with the calendar gone. Typed
    // text still pending is dropped in favour of the choice.
    hidePopup();
    setModified(false);
    setDate(date);
}

void DateEditor::showPopup()
{
    if (!isEnabled() || isReadOnly())
        return;
    // The editor takes the focus first, as a click into it would.
    if (!hasFocus())
        setFocus(Qt::MouseFocusReason);
    // Typed text is taken first, so the calendar opens on that day; an empty editor shows today
    // without storing it.
    commitTypedText();
    m_calendar->setSelectedDate(m_date.isValid() ? m_date : currentDateTime().date());
    m_popup->adjustSize();
    placePopup(m_popup, this);
    m_popup->show();
    m_calendar->setFocus(Qt::PopupFocusReason);
}

void DateEditor::hidePopup()
{
    // Without this check, a call on a closed popup would pull the focus into the editor.
    if (!m_popup->isVisible())
        return;
    m_popup->hide();
    // The focus comes back from the calendar, whatever the platform does with it.
    setFocus(Qt::PopupFocusReason);
}

bool DateEditor::isPopupVisible() const
{
    return m_popup->isVisible();
}

void DateEditor::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    if (m_entered || !isFocusEntry(event))
        return;
    m_entered = true;
    emit entered();
}

void DateEditor::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    if (!m_entered || !isFocusLeave(event, this))
        return;
    m_entered = false;
    // Committed before exited is emitted, so its listeners read the new date from date().
    commitTypedText();
    // An editor that was disabled or hidden while focused was not left by the user.
    if (isEnabled() && isVisible())
        emit exited();
}

void DateEditor::keyPressEvent(QKeyEvent* event)
{
    if (opensPopup(event)) {
        showPopup();
        return;
    }
    // The base handler emits returnPressed, so the date is committed before its listeners run.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        commitTypedText();
    QLineEdit::keyPressEvent(event);
}

} // namespace gpc
