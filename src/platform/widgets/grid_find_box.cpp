#include "platform/widgets/grid_find_box.h"

#include "platform/widgets/focus_navigation.h"
#include "platform/widgets/grid_view.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>

namespace gpc {

namespace {

// Between the fields of a row in its folded text: a text holding it is never looked for,
// so no text matches across two fields.
const QChar kFieldBreak = QLatin1Char('\n');

// A burst of changed rows larger than this is read again with the rest at the next search.
constexpr int kRowsReadAtOnce = 64;

} // namespace

GridFindBox::GridFindBox(const QString& caption, GridView* grid, const QStringList& fields, QWidget* parent)
    : QWidget(parent), m_grid(grid), m_fields(fields)
{
    m_label = new QLabel(caption, this);
    m_label->setObjectName(QStringLiteral("lbFind"));
    m_editor = new QLineEdit(this);
    m_editor->setObjectName(QStringLiteral("edFind"));
    m_editor->setClearButtonEnabled(true);
    m_editor->setFixedWidth(m_editor->fontMetrics().horizontalAdvance(QLatin1Char('M')) * 18);
    m_label->setBuddy(m_editor);
    m_status = new QLabel(QStringLiteral("Not found"), this);
    m_status->setObjectName(QStringLiteral("lbFindStatus"));
    QPalette warning = m_status->palette();
    warning.setColor(QPalette::WindowText, ChangePreviewColors::down());
    m_status->setPalette(warning);
    // Its room is kept while it is hidden: the box does not move when it shows.
    QSizePolicy policy = m_status->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    m_status->setSizePolicy(policy);
    m_status->hide();

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(m_label);
    layout->addWidget(m_editor);
    layout->addWidget(m_status);
    layout->addStretch(1);

    // Enter is the box's own (the next match), not a move to the next control.
    keepEnterKey(m_editor);
    m_editor->installEventFilter(this);
    connect(m_editor, &QLineEdit::textChanged, this, [this] { find(Step::Here); });
    auto* next = new QShortcut(QKeySequence(Qt::Key_F3), m_grid, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(next, &QShortcut::activated, this, &GridFindBox::findNext);
    auto* previous =
        new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), m_grid, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(previous, &QShortcut::activated, this, &GridFindBox::findPrevious);

    DataSetTableModel* model = m_grid->model();
    auto stale = [this] { m_stale = true; };
    connect(model, &QAbstractItemModel::modelReset, this, stale);
    connect(model, &QAbstractItemModel::layoutChanged, this, stale);
    connect(model, &QAbstractItemModel::rowsInserted, this, stale);
    connect(model, &QAbstractItemModel::rowsRemoved, this, stale);
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& from, const QModelIndex& to) { rowsChanged(from.row(), to.row()); });
}

bool GridFindBox::findNext()
{
    return find(Step::Forward);
}

bool GridFindBox::findPrevious()
{
    return find(Step::Backward);
}

bool GridFindBox::eventFilter(QObject* watched, QEvent* event)
{
    // The rows are read as the box takes the focus: the first letter typed then only
    // compares.
    if (watched == m_editor && event->type() == QEvent::FocusIn)
        ensureIndex();
    if (watched == m_editor && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool back = key->modifiers() & Qt::ShiftModifier;
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_F3:
            find(back ? Step::Backward : Step::Forward);
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool GridFindBox::find(Step step)
{
    const QString text = m_editor->text();
    if (text.isEmpty()) {
        showFound(true);
        return false;
    }
    const int row = text.contains(kFieldBreak) ? -1 : matchingRow(text.toCaseFolded(), step);
    if (row >= 0 && row != m_grid->focusedRow())
        m_grid->setFocusedRow(row);
    showFound(row >= 0);
    return row >= 0;
}

int GridFindBox::matchingRow(const QString& needle, Step step)
{
    const int rows = m_grid->rowCount();
    if (rows == 0)
        return -1;
    ensureIndex();
    int start = m_grid->focusedRow();
    if (start < 0 || start >= rows) {
        start = step == Step::Backward ? rows - 1 : 0;
        step = Step::Here;
    }
    // Once round the rows the grid shows: from the focused row itself (as one types) or
    // from its neighbour, the focused row last.
    const int stride = step == Step::Backward ? -1 : 1;
    int row = step == Step::Here ? start : start + stride;
    for (int i = 0; i < rows; ++i, row += stride) {
        if (row == rows)
            row = 0;
        else if (row < 0)
            row = rows - 1;
        const int source = m_grid->recNoOfRow(row) - 1;
        if (source >= 0 && std::size_t(source) + 1 < m_starts.size() && rowText(source).contains(needle))
            return row;
    }
    return -1;
}

void GridFindBox::ensureIndex()
{
    const int rows = m_grid->model()->rowCount();
    if (!m_stale && m_starts.size() == std::size_t(rows) + 1)
        return;
    m_stale = false;
    m_changed.clear();
    m_columns.clear();
    m_text.clear();
    m_starts.assign(1, 0);
    DataSet* ds = m_grid->dataSet();
    if (!ds || !ds->active())
        return;
    for (const QString& name : m_fields) {
        const int index = ds->fieldIndex(name);
        if (index >= 0)
            m_columns.push_back(index);
    }
    m_starts.reserve(std::size_t(rows) + 1);
    m_text.reserve(qsizetype(rows) * 40);
    // The model's rows are the rows the dataset lets through, in its order.
    ds->visitVisibleRows([&](const Value* row) {
        appendRowText(row, m_text);
        m_starts.push_back(m_text.size());
    });
    if (m_starts.size() != std::size_t(rows) + 1)
        m_stale = true; // the dataset moved on without telling the grid: read it again next time
}

void GridFindBox::appendRowText(const Value* row, QString& into) const
{
    const std::vector<FieldDef>& defs = m_grid->dataSet()->fieldDefs();
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        if (i > 0)
            into += kFieldBreak;
        const Value& value = row[m_columns[i]];
        const qsizetype from = into.size();
        if (value.kind() == Value::Kind::Text)
            into += value.textValue();
        else
            into += DataSetTableModel::displayText(value, defs[std::size_t(m_columns[i])].type);
        // Codes and names are mostly ASCII: folded in place, without a string of their own.
        char16_t* chars = reinterpret_cast<char16_t*>(into.data());
        for (qsizetype c = from; c < into.size(); ++c) {
            const char16_t ch = chars[c];
            if (ch >= 0x80) {
                const QString folded = QStringView(into).mid(from).toString().toCaseFolded();
                into.truncate(from);
                into += folded;
                break;
            }
            if (ch >= u'A' && ch <= u'Z')
                chars[c] = char16_t(ch + (u'a' - u'A'));
        }
    }
}

QStringView GridFindBox::rowText(int row) const
{
    const auto changed = m_changed.constFind(row);
    if (changed != m_changed.cend())
        return *changed;
    const qsizetype from = m_starts[std::size_t(row)];
    return QStringView(m_text).mid(from, m_starts[std::size_t(row) + 1] - from);
}

// A row edited (its mark ticked, a value typed) is read again at once when its searched
// fields changed; a larger change waits for the next search to read every row.
void GridFindBox::rowsChanged(int first, int last)
{
    if (m_stale)
        return;
    if (last - first >= kRowsReadAtOnce || m_changed.size() >= kRowsReadAtOnce ||
        last + 1 >= qsizetype(m_starts.size())) {
        m_stale = true;
        return;
    }
    DataSet* ds = m_grid->dataSet();
    if (!ds || !ds->active())
        return;
    std::vector<Value> values(std::size_t(ds->fieldCount()));
    for (int row = std::max(0, first); row <= last; ++row) {
        for (int column : m_columns)
            values[std::size_t(column)] = ds->valueAt(row, column);
        QString text;
        appendRowText(values.data(), text);
        if (rowText(row) != text)
            m_changed.insert(row, text);
    }
}

void GridFindBox::showFound(bool found)
{
    m_notFound = !found;
    m_status->setVisible(!found);
    if (found) {
        m_editor->setPalette(QPalette());
    } else {
        QPalette warning = m_editor->palette();
        warning.setColor(QPalette::Text, ChangePreviewColors::down());
        m_editor->setPalette(warning);
    }
}

} // namespace gpc
