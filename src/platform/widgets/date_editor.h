#pragma once

#include "platform/dates/serial_date.h"

#include <QDate>
#include <QLineEdit>

class QCalendarWidget;
class QFrame;
class QPushButton;

namespace gpc {

// A date editor without a time part that may hold no date. The date is typed in its
// display format or chosen from a drop-down calendar (Alt+Down or F4, or the arrow)
// whose Today and Clear buttons set today's date or empty the editor. Typed text
// becomes the date when the focus leaves or on Enter; empty text empties the editor,
// text that is no date brings the previous date back.
//
// Use date()/setDate() for the value; text() is only what the editor shows.
class DateEditor : public QLineEdit {
    Q_OBJECT
public:
    explicit DateEditor(QWidget* parent = nullptr);
    ~DateEditor() override;

    // The date, or an invalid QDate when the editor is empty.
    QDate date() const { return m_date; }
    bool isEmpty() const { return !m_date.isValid(); }
    // An invalid date empties the editor.
    void setDate(const QDate& date);
    void clear();

    // The date as a serial day number; NullDateSerial when empty.
    double serialDate() const { return dateToSerial(m_date); }
    // Stores the day of a serial date-time; NullDateSerial empties the editor.
    void setSerialDate(double serial);

    QString displayFormat() const { return m_format; }
    void setDisplayFormat(const QString& format);

    // The drop-down calendar and its parts.
    void showPopup();
    void hidePopup();
    bool isPopupVisible() const;
    QAction* dropDownAction() const { return m_dropDown; }
    QCalendarWidget* calendar() const { return m_calendar; }
    QPushButton* todayButton() const { return m_today; }
    QPushButton* clearButton() const { return m_clear; }

signals:
    // The date changed (typed and committed, chosen, or set); invalid when emptied.
    void dateChanged(const QDate& date);
    // The user moved the focus into the editor.
    void entered();
    // The user moved the focus out of the editor (not into its own calendar).
    void exited();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void commitTypedText();
    void refreshText();
    void choose(const QDate& date);
    QDate parse(const QString& text) const;

    QDate m_date;
    QString m_format;
    bool m_entered = false;
    QAction* m_dropDown = nullptr;
    QFrame* m_popup = nullptr;
    QCalendarWidget* m_calendar = nullptr;
    QPushButton* m_today = nullptr;
    QPushButton* m_clear = nullptr;
};

} // namespace gpc
