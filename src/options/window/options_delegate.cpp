/*
 * Picks, fills and reads back the editor of a grid cell, going by the column and, for content, by
 * the text in the row's type column. createEditor makes the widget and remembers it in m_open,
 * setEditorData fills it and marks it unchanged, the user's input marks it touched, and
 * setModelData writes only a touched one. A file editor stays outside this path: it passes the
 * chosen path straight to the loader. commitAndClose and revertAndClose let the owner end the open
 * edit through the same signals the view listens to.
 */
#include "options/window/options_delegate.h"

#include "options/window/file_load_edit.h"
#include "options/window/popup_memo_edit.h"
#include "platform/widgets/date_editor.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <limits>

namespace gpc {

namespace {

// The changed mark is a dynamic property of the editor itself, so it goes away with the widget and
// the const methods need no bookkeeping for it.
const char* const kTouched = "gpcTouched";
const QString kDateFormat = QStringLiteral("dd/MM/yyyy");

void touch(QWidget* editor)
{
    editor->setProperty(kTouched, true);
}

// Only the stored text is trimmed, so " blob " still counts as Blob.
bool sameType(const QString& a, const char* b)
{
    return a.trimmed().compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

// Day comes before month: 3/4/2024 is 3 April. The year-first form is accepted as well, so
// 2024-04-03 gives the same day. Text in none of the forms gives an invalid date, which callers
// must check for.
QDate parseDate(const QString& text)
{
    const QString t = text.trimmed();
    for (const QString& format : {QStringLiteral("d/M/yyyy"), kDateFormat, QStringLiteral("yyyy-MM-dd")}) {
        const QDate date = QDate::fromString(t, format);
        if (date.isValid())
            return date;
    }
    return QDate();
}

} // namespace

OptionsDelegate::OptionsDelegate(int typeColumn, int contentColumn, QObject* parent)
    : QStyledItemDelegate(parent), m_typeColumn(typeColumn), m_contentColumn(contentColumn)
{
}

const QStringList& OptionsDelegate::optionTypes()
{
    static const QStringList types{QStringLiteral("String"), QStringLiteral("Integer"), QStringLiteral("Date"),
                                   QStringLiteral("Memo"),   QStringLiteral("Icon"),    QStringLiteral("Bitmap"),
                                   QStringLiteral("JPG"),    QStringLiteral("GIF"),     QStringLiteral("Blob")};
    return types;
}

bool OptionsDelegate::isFileType(const QString& type)
{
    return sameType(type, "Blob") || sameType(type, "Icon");
}

QString OptionsDelegate::blobSummary(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return QStringLiteral("(empty)");
    if (bytes.size() == 1)
        return QStringLiteral("(1 byte)");
    // The count is grouped as the user's locale does it: 1234567 shows as (1,234,567 bytes) in US
    // English.
    return QStringLiteral("(%1 bytes)").arg(QLocale().toString(qlonglong(bytes.size())));
}

QString OptionsDelegate::typeOf(const QModelIndex& index) const
{
    return index.siblingAtColumn(m_typeColumn).data(Qt::EditRole).toString();
}

void OptionsDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    // The base fills in option->text first; the summary then replaces it. Called later, the base
    // would put the cell's own text back.
    QStyledItemDelegate::initStyleOption(option, index);
    // Binary content is not text: the cell tells how much there is.
    if (index.column() == m_contentColumn && isFileType(typeOf(index)) && m_contentBytes)
        option->text = blobSummary(m_contentBytes(index.row()));
}

QWidget* OptionsDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const
{
    QWidget* editor = nullptr;
    if (index.column() == m_typeColumn) {
        auto* combo = new QComboBox(parent);
        combo->addItems(optionTypes());
        // Connected after the entries are added, since adding the first one selects it and would
        // count as a user's change.
        connect(combo, &QComboBox::currentIndexChanged, combo, [combo] { touch(combo); });
        editor = combo;
    } else if (index.column() == m_contentColumn) {
        editor = createContentEditor(parent, index);
    } else {
        editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            line->setMaxLength(200);
            // textEdited reports typing only, not setText, so filling the line does not mark it.
            connect(line, &QLineEdit::textEdited, line, [line] { touch(line); });
        }
    }
    // Kept for openEditor and the two closing methods. It is mutable because the view asks for
    // editors through a const method, and a QPointer so that it turns null if the widget is
    // deleted elsewhere.
    m_open = editor;
    return editor;
}

QWidget* OptionsDelegate::createContentEditor(QWidget* parent, const QModelIndex& index) const
{
    const QString type = typeOf(index);
    if (sameType(type, "Integer")) {
        auto* spin = new QSpinBox(parent);
        // A spin box runs from 0 to 99 by default and would clamp a stored 500 to 99.
        spin->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        spin->setFrame(false);
        connect(spin, &QSpinBox::valueChanged, spin, [spin] { touch(spin); });
        return spin;
    }
    if (sameType(type, "Date")) {
        auto* date = new DateEditor(parent);
        date->setDisplayFormat(kDateFormat);
        date->setFrame(false);
        // Typed text keeps to the pattern: two digits, two digits, four digits.
        date->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral(R"(\d{0,2}(/\d{0,2}(/\d{0,4})?)?)")), date));
        // Two signals are needed: half-typed text changes no date yet, and a date may be set
        // without typing.
        connect(date, &QLineEdit::textEdited, date, [date] { touch(date); });
        connect(date, &DateEditor::dateChanged, date, [date] { touch(date); });
        return date;
    }
    if (sameType(type, "Memo")) {
        auto* memo = new PopupMemoEdit(parent);
        memo->setFrame(false);
        // The memo is written as soon as it is accepted, not when the cell is left. It has to be
        // touched before commitData, or setModelData would return without writing.
        connect(memo, &PopupMemoEdit::accepted, this, [this, memo] {
            touch(memo);
            emit const_cast<OptionsDelegate*>(this)->commitData(memo);
        });
        return memo;
    }
    if (isFileType(type)) {
        auto* file = new FileLoadEdit(parent);
        file->setFrame(false);
        // The editor gets its own copy of the loader, so setFileLoader must be called before the
        // editor is created.
        file->setFileChosenHandler(m_loadFile);
        return file;
    }
    // String, and the picture types, whose editor is the one that shows them.
    auto* text = new QPlainTextEdit(parent);
    text->setFrameShape(QFrame::StyledPanel); // it reaches over the rows below
    // Tab leaves the cell instead of putting a tab character into the text.
    text->setTabChangesFocus(true);
    text->installEventFilter(const_cast<OptionsDelegate*>(this));
    connect(text, &QPlainTextEdit::textChanged, text, [text] { touch(text); });
    return text;
}

void OptionsDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const
{
    // The base may delete the widget only later, so the pointer is cleared here. The comparison
    // keeps a newer editor that has already taken its place.
    if (m_open == editor)
        m_open = nullptr;
    QStyledItemDelegate::destroyEditor(editor, index);
}

void OptionsDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    const QString text = index.data(Qt::EditRole).toString();
    {
        // Filling the editor sets off the same change signals as the user does; blocked, they do
        // not mark it touched.
        const QSignalBlocker block(editor);
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            // The match ignores case, so "memo" selects Memo. A type that is not in the list
            // selects nothing, and the stored text stays unless the user picks an entry.
            combo->setCurrentIndex(combo->findText(text.trimmed(), Qt::MatchFixedString));
        } else if (auto* spin = qobject_cast<QSpinBox*>(editor)) {
            // Empty or non-numeric text shows as 0, but the cell keeps its text until the number
            // is changed.
            spin->setValue(text.trimmed().toInt());
        } else if (auto* date = qobject_cast<DateEditor*>(editor)) {
            date->setDate(parseDate(text));
        } else if (auto* memo = qobject_cast<PopupMemoEdit*>(editor)) {
            memo->setMemo(text);
        } else if (auto* file = qobject_cast<FileLoadEdit*>(editor)) {
            file->setText(m_contentBytes ? blobSummary(m_contentBytes(index.row())) : QString());
        } else if (auto* plain = qobject_cast<QPlainTextEdit*>(editor)) {
            plain->setPlainText(text);
        } else {
            QStyledItemDelegate::setEditorData(editor, index);
        }
    }
    editor->setProperty(kTouched, false);
}

void OptionsDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (!editor->property(kTouched).toBool())
        return;
    QVariant value;
    // The special editors are tested before the plain line: DateEditor and FileLoadEdit are line
    // editors too and would match QLineEdit.
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        value = combo->currentText();
    } else if (auto* spin = qobject_cast<QSpinBox*>(editor)) {
        value = QString::number(spin->value());
    } else if (auto* date = qobject_cast<DateEditor*>(editor)) {
        // Text typed and not yet taken by the editor counts as well; what is no date
        // leaves the date the editor holds.
        const QString typed = date->text().trimmed();
        QDate chosen = typed.isEmpty() ? QDate() : parseDate(typed);
        if (!typed.isEmpty() && !chosen.isValid())
            chosen = date->date();
        // Dates are stored in one form whatever was typed: 5/3/2024 becomes 05/03/2024. A cleared
        // field stores empty text.
        value = chosen.isValid() ? chosen.toString(kDateFormat) : QString();
    } else if (auto* memo = qobject_cast<PopupMemoEdit*>(editor)) {
        value = memo->memo();
    } else if (qobject_cast<FileLoadEdit*>(editor)) {
        return; // a loaded file goes to the row when it is chosen
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(editor)) {
        value = plain->toPlainText();
    } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        value = line->text();
    } else {
        QStyledItemDelegate::setModelData(editor, model, index);
        return;
    }
    model->setData(index, value, Qt::EditRole);
    // A second commit of the same editor, as when the view commits again on closing, then writes
    // nothing.
    editor->setProperty(kTouched, false);
}

void OptionsDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                           const QModelIndex& index) const
{
    QStyledItemDelegate::updateEditorGeometry(editor, option, index);
    if (qobject_cast<QComboBox*>(editor)) {
        // The narrow TYPE column: the list box takes the room its longest entry needs,
        // over the next cell while it is open.
        QRect r = editor->geometry();
        r.setWidth(std::max(r.width(), editor->sizeHint().width()));
        editor->setGeometry(r);
    } else if (qobject_cast<QPlainTextEdit*>(editor)) {
        // Room for a few lines, over the rows below, within the grid.
        QRect r = option.rect;
        // Three text lines and 8 pixels for the edges: a line spacing of 16 gives 56. A row that
        // is already taller keeps its height.
        const int lines = editor->fontMetrics().lineSpacing() * 3 + 8;
        r.setHeight(std::max(r.height(), lines));
        if (const QWidget* area = editor->parentWidget(); area && r.bottom() > area->height()) {
            // Moves the box up whole, then cuts it at the top if the grid is too low for it. In an
            // area 200 high, a box from 180 with height 56 ends at 199 and starts at 144.
            r.moveBottom(area->height() - 1);
            r.setTop(std::max(0, r.top()));
        }
        editor->setGeometry(r);
    }
}

bool OptionsDelegate::eventFilter(QObject* watched, QEvent* event)
{
    // In multi-line text Ctrl+Enter and Shift+Enter break the line; Enter alone is the
    // grid's, which moves on to the next cell.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        auto* plain = qobject_cast<QPlainTextEdit*>(watched);
        if (plain && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier))) {
            plain->insertPlainText(QStringLiteral("\n"));
            // Handled here, so the key does not reach the text editor and break the line twice.
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(watched, event);
}

void OptionsDelegate::commitAndClose()
{
    if (QWidget* editor = m_open) {
        emit commitData(editor);
        // Committing runs the view's and the model's code, which may already have closed this
        // editor, so m_open is checked again. NoHint keeps the view from opening a neighbouring
        // cell.
        if (m_open == editor)
            emit closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void OptionsDelegate::revertAndClose()
{
    // No commitData goes out, so the typed value is dropped; the hint also makes the view call the
    // model's revert().
    if (QWidget* editor = m_open)
        emit closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
}

} // namespace gpc
