/*
 * Keeps an amount, or the lack of one, and shows it as plain text during editing and as formatted
 * text otherwise. Typed text stays apart from the value until commitTypedText parses it, on Enter
 * or when the focus leaves. Setters and commits alike end in store(), which updates the value,
 * refreshes the text and reports a real change.
 */
#include "platform/widgets/currency_edit.h"

#include "platform/widgets/focus_leave.h"
#include "platform/widgets/number_format.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QValidator>
#include <algorithm>

namespace gpc {

namespace {

// Lets through what can grow into a number of the editor's kind: a minus sign, digits
// and one decimal separator with no more fraction digits than the editor keeps.
class TypedNumberValidator : public QValidator {
public:
    explicit TypedNumberValidator(CurrencyEdit* editor) : QValidator(editor), m_editor(editor) {}

    State validate(QString& input, int&) const override
    {
        const QLocale locale;
        QStringView rest = QStringView(input).trimmed();
        if (rest.isEmpty())
            return Acceptable;
        if (parseTypedNumber(rest, m_editor->decimalPlaces(), locale))
            return Acceptable;
        if (rest.startsWith(u'-'))
            rest = rest.sliced(1);
        else if (rest.startsWith(locale.negativeSign()))
            rest = rest.sliced(locale.negativeSign().size());
        // A lone minus, a lone separator or the two together is no number yet but may become one,
        // so typing may go on.
        if (rest.isEmpty() || rest == locale.decimalPoint())
            return Intermediate;
        return Invalid;
    }

private:
    CurrencyEdit* m_editor;
};

} // namespace

CurrencyEdit::CurrencyEdit(QWidget* parent) : QLineEdit(parent)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setValidator(new TypedNumberValidator(this));
    m_displayFormat = QStringLiteral("0.0000");
    refreshText();
}

void CurrencyEdit::setValue(double value)
{
    // Rounding comes before the comparison in store(), so a value that differs only beyond the
    // kept places emits no signal.
    store(roundToDecimals(value, m_decimals), false);
}

void CurrencyEdit::setNull()
{
    store(0, m_nullable);
}

void CurrencyEdit::setDecimalPlaces(int decimals)
{
    m_decimals = std::clamp(decimals, 0, 15);
    // Fewer places drop digits from the held value for good, and this may emit valueChanged.
    if (!m_null)
        store(roundToDecimals(m_value, m_decimals), false);
    refreshText();
}

void CurrencyEdit::setDisplayFormat(const QString& pattern)
{
    m_displayFormat = pattern;
    refreshText();
}

void CurrencyEdit::setEmptyText(const QString& text)
{
    m_emptyText = text;
    refreshText();
}

void CurrencyEdit::setNullable(bool nullable)
{
    m_nullable = nullable;
    if (!m_nullable && m_null)
        store(0, false);
}

void CurrencyEdit::setTabStop(bool on)
{
    setFocusPolicy(on ? Qt::StrongFocus : Qt::ClickFocus);
}

QString CurrencyEdit::formattedText() const
{
    if (m_null)
        return m_emptyText;
    return m_displayFormat.isEmpty() ? editingText() : formatFloat(m_displayFormat, m_value);
}

QString CurrencyEdit::editingText() const
{
    if (m_null)
        return QString();
    QString pattern = QStringLiteral("0");
    if (m_decimals > 0)
        pattern += QLatin1Char('.') + QString(m_decimals, QLatin1Char('0'));
    return formatFloat(pattern, m_value);
}

void CurrencyEdit::store(double value, bool null)
{
    // Going from empty to 0 counts as a change although value() returns 0 for both. The fields are
    // set before the signal, so a slot already reads the new state.
    const bool changed = null != m_null || (!null && value != m_value);
    m_null = null;
    m_value = null ? 0.0 : value;
    refreshText();
    if (changed)
        emit valueChanged(this->value());
}

void CurrencyEdit::refreshText()
{
    const QString shown = m_editing ? editingText() : formattedText();
    // setText moves the cursor and clears the undo history, so it is skipped when the text is
    // already right.
    if (text() != shown)
        setText(shown);
}

void CurrencyEdit::commitTypedText()
{
    // Only typing sets the modified flag, so passing through the editor leaves the value alone.
    // Clearing it below keeps Enter followed by a focus change from committing twice.
    if (!isModified())
        return;
    setModified(false);
    if (const std::optional<double> typed = parseTypedNumber(text(), m_decimals))
        store(roundToDecimals(*typed, m_decimals), false);
    else
        store(0, m_nullable);
}

void CurrencyEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    // m_entered stays set through a focus loss that isFocusLeave does not count, so coming back
    // from one neither selects the text again nor repeats the signal.
    if (m_entered || !isFocusEntry(event))
        return;
    m_entered = true;
    m_editing = !isReadOnly();
    refreshText();
    if (m_autoSelect) {
        selectAll();
        // A click that gives the focus would place the cursor; it selects instead.
        m_selectOnClick = event->reason() == Qt::MouseFocusReason;
    }
    emit focusChanged(true);
}

void CurrencyEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    m_selectOnClick = false;
    if (!m_entered || !isFocusLeave(event, this))
        return;
    m_entered = false;
    // The commit must come before the text is refreshed for display, which would overwrite what
    // was typed.
    if (m_editing)
        commitTypedText();
    m_editing = false;
    refreshText();
    emit focusChanged(false);
    emit exited();
}

void CurrencyEdit::keyPressEvent(QKeyEvent* event)
{
    if (!isReadOnly() && (event->modifiers() & Qt::KeypadModifier) &&
        (event->key() == Qt::Key_Period || event->key() == Qt::Key_Comma)) {
        // The keypad's separator key types the locale's decimal separator.
        insert(QLocale().decimalPoint());
        return;
    }
    if (m_editing && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        // Committing before the base class handles the key lets slots on returnPressed read the
        // new value.
        commitTypedText();
        refreshText();
    }
    QLineEdit::keyPressEvent(event);
}

void CurrencyEdit::mousePressEvent(QMouseEvent* event)
{
    QLineEdit::mousePressEvent(event);
    if (m_selectOnClick) {
        m_selectOnClick = false;
        selectAll();
    }
}

} // namespace gpc
