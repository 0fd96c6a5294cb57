#pragma once

#include <QLineEdit>

namespace gpc {

// A right-aligned editor for a money amount held as a fixed-point value.
//
// While it has the focus (and is not read-only) it shows the plain value with its
// decimal places ("12345.1234") and takes typed digits, a minus sign and the locale's
// decimal separator. Otherwise it shows the value by its display pattern (see
// formatFloat), or the empty text when it holds no value. The typed text becomes the
// value when the focus leaves (or on Enter); text that is no number leaves the editor
// empty, or at 0 when it is not nullable.
//
// Use value()/setValue() for the amount; text() is only what the editor shows.
class CurrencyEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CurrencyEdit(QWidget* parent = nullptr);

    // The amount; 0 when the editor is empty.
    double value() const { return m_null ? 0.0 : m_value; }
    bool isNull() const { return m_null; }
    // Rounds to the decimal places (ties to even), as the fixed-point value holds it.
    void setValue(double value);
    // Empties the editor (0 when it is not nullable).
    void setNull();

    int decimalPlaces() const { return m_decimals; }
    void setDecimalPlaces(int decimals);
    QString displayFormat() const { return m_displayFormat; }
    void setDisplayFormat(const QString& pattern);
    // What an empty editor shows when it does not have the focus.
    QString emptyText() const { return m_emptyText; }
    void setEmptyText(const QString& text);
    bool isNullable() const { return m_nullable; }
    void setNullable(bool nullable);
    // Whether the whole text is selected when the editor gains the focus.
    bool autoSelect() const { return m_autoSelect; }
    void setAutoSelect(bool on) { m_autoSelect = on; }
    // A control that is not a tab stop is still focused by a click.
    void setTabStop(bool on);
    bool isTabStop() const { return focusPolicy() & Qt::TabFocus; }

    // The text the editor shows when it does not have the focus.
    QString formattedText() const;
    // Whether the editor shows its editing text now.
    bool isEditing() const { return m_editing; }

signals:
    // The value changed (by typing, once committed, or by setValue/setNull).
    void valueChanged(double value);
    // Gaining (true) or losing (false) the focus; sent after the editor has switched
    // between its editing and display text.
    void focusChanged(bool hasFocus);
    // The user left the editor; sent after focusChanged(false).
    void exited();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void commitTypedText();
    void store(double value, bool null);
    void refreshText();
    QString editingText() const;

    double m_value = 0;
    bool m_null = false;
    int m_decimals = 4;
    QString m_displayFormat;
    QString m_emptyText;
    bool m_nullable = true;
    bool m_autoSelect = true;
    bool m_entered = false; // between gaining the focus and really leaving
    bool m_editing = false; // showing the editing text
    bool m_selectOnClick = false;
};

} // namespace gpc
