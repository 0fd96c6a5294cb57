/*
 * Ties an editable combo box to a grid in a pop-up window that lives as long as the combo box.
 * Opening binds the grid to the list source, finds the row of the current value, then sizes,
 * places and shows the window; hiding it by whatever route runs one callback that unbinds the grid
 * again. Setters, typing and row picks each keep three things in step: the edit's text, the
 * summary flag and the italic font that marks a summary.
 */
#include "platform/widgets/lookup_combo_box.h"

#include "platform/widgets/grid_view.h"
#include "platform/widgets/popup_placement.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QSizeGrip>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>
#include <functional>

namespace gpc {

// The drop-down window: the grid, with a size grip in its bottom right corner.
class LookupPopup : public QFrame {
public:
    // The callback runs from hideEvent, so a pick, a click outside and hidePopup() all end in the
    // same clean-up.
    explicit LookupPopup(std::function<void()> onHide) : QFrame(nullptr, Qt::Popup), m_onHide(std::move(onHide))
    {
        setFrameShape(QFrame::Box);
        setLineWidth(1);
        // A click outside only closes the list; it does not also reach the widget below.
        setAttribute(Qt::WA_NoMouseReplay);
        grid = new GridView(this);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(1, 1, 1, 1);
        layout->addWidget(grid);
        m_grip = new QSizeGrip(this);
        m_grip->raise();
    }

    GridView* grid;

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QFrame::resizeEvent(event);
        // The grip is not in the layout, so it is placed by hand, one pixel in from the box line:
        // a 16 x 16 grip in a 300 x 200 window lands at (283, 183). Raising it keeps it above the
        // grid that fills the same corner.
        const QSize s = m_grip->sizeHint();
        m_grip->setGeometry(width() - s.width() - 1, height() - s.height() - 1, s.width(), s.height());
        m_grip->raise();
    }
    void hideEvent(QHideEvent* event) override
    {
        QFrame::hideEvent(event);
        if (m_onHide)
            m_onHide();
    }

private:
    std::function<void()> m_onHide;
    QSizeGrip* m_grip;
};

LookupComboBox::LookupComboBox(QWidget* parent) : QComboBox(parent)
{
    // Must come first: the line edit used below exists only once the combo box is editable.
    // NoInsert keeps Enter from adding typed text to the combo box's own items.
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    m_popup = new LookupPopup([this] {
        // Compared before the grid is unbound, because popupSize() counts the grid's rows. A size
        // other than the computed one is kept for the next opening.
        if (m_popup->size() != popupSize())
            m_userPopupSize = m_popup->size();
        // A closed list does not follow the shared lookup list's moves.
        m_popup->grid->setDataSet(nullptr);
    });
    GridView* grid = m_popup->grid;
    grid->setColumnAutoWidth(true);
    grid->setFooterVisible(true);
    grid->setIncrementalSearch(true);
    grid->model()->setReadOnly(true);
    grid->setCellClickHandler([this](int row, int, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
        if (button != Qt::LeftButton || modifiers != Qt::NoModifier)
            return false;
        pickRow(row);
        return true;
    });
    connect(grid, &GridView::rowActivated, this, &LookupComboBox::pickRow);
    connect(lineEdit(), &QLineEdit::textEdited, this, &LookupComboBox::onTextEdited);
}

LookupComboBox::~LookupComboBox()
{
    // Hiding first runs the hide callback while this object and the grid it uses both still exist.
    m_popup->hide();
    delete m_popup; // a top-level window of its own, not a child
}

GridView* LookupComboBox::dropDownGrid() const
{
    return m_popup->grid;
}

void LookupComboBox::setListSource(DataSource* source)
{
    m_source = source;
    // The grid binds to the list when it drops down.
    m_popup->grid->setDataSet(m_popup->isVisible() && source ? source->dataSet() : nullptr);
}

void LookupComboBox::setKeyFieldNames(const QString& names)
{
    m_keyFieldNames = names;
}

void LookupComboBox::setListColumn(const QString& nameOrField)
{
    m_listColumn = nameOrField;
}

QString LookupComboBox::text() const
{
    return lineEdit()->text();
}

QString LookupComboBox::value() const
{
    return m_summary ? QString() : lineEdit()->text();
}

void LookupComboBox::setValue(const QString& value)
{
    showText(value, false);
}

void LookupComboBox::setSummaryText(const QString& text)
{
    showText(text, true);
}

void LookupComboBox::showText(const QString& text, bool summary)
{
    // Worked out before the flag and the text are overwritten. Going from the value "3" to a
    // summary "3" changes only the flag, yet still counts as a change.
    const bool changed = summary != m_summary || text != lineEdit()->text();
    m_summary = summary;
    QFont f = lineEdit()->font();
    f.setItalic(summary); // a summary reads differently from a code
    lineEdit()->setFont(f);
    // setText() does not raise textEdited, so onTextEdited() stays out of it and valueChanged is
    // emitted once, below. Skipping an equal text leaves the cursor where it is.
    if (text != lineEdit()->text())
        lineEdit()->setText(text);
    if (changed)
        emit valueChanged();
}

void LookupComboBox::onTextEdited()
{
    // The first edit by the user turns a summary into an ordinary value, so value() must already
    // return the text when the signals below go out.
    if (m_summary) {
        m_summary = false;
        QFont f = lineEdit()->font();
        f.setItalic(false);
        lineEdit()->setFont(f);
    }
    emit edited();
    emit valueChanged();
}

void LookupComboBox::setEditList(bool on)
{
    lineEdit()->setReadOnly(!on);
}

bool LookupComboBox::isPopupVisible() const
{
    return m_popup->isVisible();
}

QSize LookupComboBox::popupSize() const
{
    GridView* grid = m_popup->grid;
    QTableView* table = grid->tableView();
    int columnsWidth = 0;
    for (const GridView::Column& c : grid->columns()) {
        if (c.visible)
            columnsWidth += c.width;
    }
    // Both edges of the window's frame, the grid's frame and the one-pixel layout margin: with
    // frames of 1 and 1 that is 2 * 3 = 6.
    const int frames = 2 * (m_popup->frameWidth() + grid->frameWidth() + 1);
    const int w = columnsWidth + frames + table->verticalScrollBar()->sizeHint().width();
    // An empty list still gets the height of one row; beyond 12 rows the grid scrolls.
    const int rows = std::clamp(grid->rowCount(), 1, 12);
    int h = table->horizontalHeader()->sizeHint().height() + rows * table->verticalHeader()->defaultSectionSize() +
            frames + 2;
    if (grid->footerVisible())
        h += fontMetrics().height() + 10;
    if (grid->filterBoxVisible())
        h += QLineEdit().sizeHint().height() + 2;
    return QSize(std::max(w, width()), h);
}

void LookupComboBox::showPopup()
{
    if (!isEnabled() || m_popup->isVisible())
        return;
    // Emitted before the source and the key field are read, so a handler can still change them for
    // this opening.
    emit popupOpening();
    GridView* grid = m_popup->grid;
    grid->setDataSource(m_source);
    DataSet* ds = grid->dataSet();
    const QString current = value();
    // Only the first of several names is used: "code; name" searches by "code".
    const QString key = m_keyFieldNames.section(QLatin1Char(';'), 0, 0).trimmed();
    if (ds && ds->active() && !current.isEmpty() && !key.isEmpty() && ds->findField(key)) {
        try {
            ds->locate(key, {Value(current)}, LocateOption::CaseInsensitive);
        } catch (...) {
            // Finding the current code is a convenience; the list opens anyway.
        }
    }
    grid->setIncrementalSearchText(QString());

    // The size has to be set before placing, since placePopup() works from it, and computed after
    // binding, since it depends on the row count.
    m_popup->resize(m_userPopupSize.isValid() ? m_userPopupSize : popupSize());
    placePopup(m_popup, this);
    m_popup->show();
    grid->tableView()->setFocus(Qt::PopupFocusReason);
    // Done after show(), when the table has its final height to centre the row in.
    if (grid->focusedRow() >= 0)
        grid->tableView()->scrollTo(grid->tableView()->currentIndex(), QAbstractItemView::PositionAtCenter);
}

void LookupComboBox::hidePopup()
{
    if (m_popup->isVisible())
        m_popup->hide();
}

void LookupComboBox::pickRow(int row)
{
    GridView* grid = m_popup->grid;
    DataSet* ds = grid->dataSet();
    const int recNo = grid->recNoOfRow(row);
    if (!ds || !ds->active() || recNo < 1)
        return;
    // An unset or unknown list column falls back to the first column.
    int column = grid->columnIndex(m_listColumn);
    if (column < 0)
        column = 0;
    if (column >= grid->columnCount())
        return;
    const int field = ds->fieldIndex(grid->columns()[column].field);
    if (field < 0)
        return;
    // The text must be read before hidePopup(): hiding unbinds the grid from its data set. Record
    // numbers start at 1, value indexes at 0.
    const QString text =
        DataSetTableModel::displayText(ds->valueAt(recNo - 1, field), ds->fieldDefs()[std::size_t(field)].type);
    hidePopup();
    const bool changed = m_summary || text != lineEdit()->text();
    m_summary = false;
    QFont f = lineEdit()->font();
    f.setItalic(false);
    lineEdit()->setFont(f);
    lineEdit()->setText(text);
    // Raised for a repeated pick of the same text too, whereas valueChanged needs a real change.
    emit picked(text);
    if (changed)
        emit valueChanged();
}

} // namespace gpc
