/*
 * Keeps one code or a set of codes in a small table and mirrors it in a check box and a combo box.
 * A typed or picked code stays in the combo box until DataSet() is called, which writes it to the
 * table; Codes, GetData, GetXMLData and AllRecords read through that call. The dialog behind the
 * button rewrites the table itself, and ShowSelection then brings the result back to the combo
 * box. Clearing the tick empties both, and a change of the combo box sets the tick by whether it
 * shows text. The four derived selectors differ only in their list and captions.
 */
#include "selectors/record_selector.h"

#include <QSet>

#include "platform/dataset/datapacket.h"
#include "platform/widgets/grid_view.h"
#include "platform/widgets/lookup_combo_box.h"
#include "platform/widgets/user_messages.h"
#include "selectors/lookup_view_repository.h"
#include "selectors/record_selector_dialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QToolButton>

namespace gpc {

// The base class leaves the selection table closed; a derived constructor opens it with
// shapeCodeTable, which is why many methods test active() first. The handlers run inside
// runGuarded so that an exception does not escape into Qt's signal delivery; btnMoreClick does
// this itself.
TfrRecordSelector::TfrRecordSelector(QWidget* parent) : QWidget(parent)
{
    edSelect = new QCheckBox(QStringLiteral("Selector"), this);
    // Caption on the left, box next to the combo box: the frames of a host line up.
    edSelect->setLayoutDirection(Qt::RightToLeft);
    // Click focus keeps the check box out of the Tab order, so Tab goes on to the combo box.
    edSelect->setFocusPolicy(Qt::ClickFocus);
    edSelect->setMinimumWidth(126);
    edCode = new LookupComboBox(this);
    edCode->setFixedWidth(120);
    btnMore = new QToolButton(this);
    btnMore->setText(QStringLiteral("..."));
    btnMore->setToolTip(tr("Select several"));
    btnMore->setFixedSize(24, edCode->sizeHint().height());

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    layout->addWidget(edSelect, 1);
    layout->addWidget(edCode);
    layout->addWidget(btnMore);

    FDataSet.addObserver(this);
    connect(edSelect, &QCheckBox::toggled, this,
            [this] { runGuarded([this] { edSelectPropertiesEditValueChanged(); }); });
    connect(edCode, &LookupComboBox::valueChanged, this,
            [this] { runGuarded([this] { edCodePropertiesEditValueChanged(); }); });
    connect(edCode, &LookupComboBox::picked, this, [this] { runGuarded([this] { edCodePicked(); }); });
    connect(edCode, &LookupComboBox::edited, this, [this] { runGuarded([this] { edCodeEdited(); }); });
    connect(btnMore, &QToolButton::clicked, this, &TfrRecordSelector::btnMoreClick);
}

TfrRecordSelector::~TfrRecordSelector()
{
    // FDataSet is a member and is destroyed after this body, when the frame can no longer handle
    // its events, so the frame stops observing it here.
    FDataSet.removeObserver(this);
    // The controls go after this frame has stopped being one; they must not call back.
    disconnect(edSelect, nullptr, this, nullptr);
    disconnect(edCode, nullptr, this, nullptr);
    disconnect(btnMore, nullptr, this, nullptr);
}

// Closes the table before changing its fields, so it can also be called on an open table; its rows
// are then lost. Codes can be up to 20 characters long.
void TfrRecordSelector::shapeCodeTable()
{
    FDataSet.close();
    FDataSet.clearFieldDefs();
    FDataSet.addFieldDef(QStringLiteral("Code"), FieldType::String, 20);
    FDataSet.createDataSet();
    FDataSet.setIndexFieldNames(QStringLiteral("Code"));
    FDataSet.setLogChanges(false);
}

QString TfrRecordSelector::SelectorCaption() const
{
    return edSelect->text();
}

void TfrRecordSelector::setSelectorCaption(const QString& caption)
{
    edSelect->setText(caption);
}

bool TfrRecordSelector::isTicked() const
{
    return edSelect->isChecked();
}

QString TfrRecordSelector::Text() const
{
    return edCode->text();
}

void TfrRecordSelector::SetGridView(const TLookupView& view, const QString& listColumn)
{
    // Only the address is kept, for the dialog to use later, so the view has to outlive this frame
    // or be replaced by another call. The repository's views last for the whole program.
    m_view = &view;
    view.decorate(*edCode->dropDownGrid());
    edCode->setListSource(view.dataSource);
    edCode->setKeyFieldNames(view.keyFieldNames);
    QString column = listColumn;
    if (column.isEmpty() && !view.columns.isEmpty())
        column = view.columns.first().name;
    edCode->setListColumn(column);
}

void TfrRecordSelector::bindLookup(const TLookupView& view, const QString& codeColumn, gpc::DataSet* lookup,
                                   const QString& keyField)
{
    SetGridView(view, codeColumn);
    lcdsData = lookup;
    FKeyField = keyField;
}

// Inside this class the name DataSet means this method, so the type has to be written
// gpc::DataSet. Calling the method can change the table: an empty table gains a row, and a single
// row is overwritten when the combo box holds another code.
gpc::DataSet* TfrRecordSelector::DataSet()
{
    // The typed or picked code; a summary such as "3 selected" is never a code.
    const QString value = edCode->value();
    if (value.trimmed().isEmpty() || !FDataSet.active())
        return &FDataSet;
    const int rows = FDataSet.recordCount();
    if (rows == 0) {
        FDataSet.append();
    } else if (rows == 1) {
        FDataSet.first();
        // Case is ignored, so with ABC in the table and abc in the combo box the row stays ABC.
        if (FDataSet.value(0).toString().compare(value, Qt::CaseInsensitive) == 0)
            return &FDataSet;
        FDataSet.edit();
    } else {
        return &FDataSet; // several codes: the combo box shows their summary
    }
    // A row an error left half-made goes; after the post there is none.
    ScopeExit undone([this] { FDataSet.cancel(); });
    FDataSet.setValue(0, Value(value));
    FDataSet.post();
    return &FDataSet;
}

bool TfrRecordSelector::AllRecords()
{
    // The tick alone does not narrow anything: a ticked box with no code still means all records.
    // The row count is read through DataSet(), so a code just typed counts.
    if (!edSelect->isChecked())
        return true;
    return DataSet()->recordCount() == 0;
}

QStringList TfrRecordSelector::Codes()
{
    QStringList codes;
    if (AllRecords())
        return codes;
    gpc::DataSet* ds = DataSet();
    // The walk moves the table's current row, so attached controls are held until the method
    // returns.
    auto held = gpc::holdControls(*ds);
    // Looked up on each call because the dialog can rebuild the table's columns.
    iIndex = ds->fieldByName(FKeyField)->index();
    for (ds->first(); !ds->eof(); ds->next())
        codes.append(ds->field(iIndex)->asString());
    return codes;
}

// The check against the lookup list is made only when that list is set and open; otherwise all the
// codes are accepted and none is reported missing. The comparison here is case-sensitive, unlike
// the one in DataSet(). With A and B in the list, the codes A and X select A and return X.
QStringList TfrRecordSelector::setCodes(const QStringList& codes)
{
    QStringList missing;
    if (lcdsData && lcdsData->active() && !codes.isEmpty()) {
        QSet<QString> known;
        if (gpc::Field* key = lcdsData->findField(FKeyField)) {
            const int column = key->index();
            lcdsData->visitVisibleRows([&](const gpc::Value* row) { known.insert(row[column].toString()); });
        }
        for (const QString& code : codes)
            if (!known.contains(code) && !missing.contains(code))
                missing.append(code);
    }
    // The missing ones are left out; if every one is, they stay, so as to select nothing.
    QStringList kept = codes;
    if (missing.size() < codes.size())
        kept.removeIf([&](const QString& code) { return missing.contains(code); });
    // The tick is set before the table is filled, because clearing it runs the handler that
    // empties the table and the combo box.
    edSelect->setChecked(!kept.isEmpty());
    if (FDataSet.active())
        FDataSet.emptyDataSet();
    for (const QString& code : kept) {
        FDataSet.append();
        FDataSet.setValue(0, gpc::Value(code));
        FDataSet.post();
    }
    ShowSelection();
    return missing;
}

void TfrRecordSelector::GetData(QObject*, QString& AData)
{
    QString text;
    // The codes A01 and B02 give A01, CR LF, B02, CR LF. When no filter applies, Codes returns
    // nothing and the text is empty.
    for (const QString& code : Codes())
        text += code + QStringLiteral("\r\n");
    AData = text;
}

void TfrRecordSelector::GetXMLData(QObject*, QString& AData)
{
    // The tick is not tested here, but clearing it has already emptied the table, so an unticked
    // frame gives a packet without rows.
    AData = saveToXmlText(*DataSet());
}

void TfrRecordSelector::ShowSelection()
{
    edCode->setEditList(true);
    const int rows = FDataSet.active() ? FDataSet.recordCount() : 0;
    if (rows == 0) {
        edCode->setValue(QString());
    } else if (rows == 1) {
        // A single row is shown as a real value, so the next DataSet() call finds it equal to the
        // row and leaves the table alone. Two or more rows can only be shown as a count.
        FDataSet.first();
        edCode->setValue(FDataSet.value(0).toString());
    } else {
        edCode->setSummaryText(QStringLiteral("%1 selected").arg(rows));
    }
    if (FOnChange)
        FOnChange(this);
}

void TfrRecordSelector::setText(const QString& value)
{
    if (FDataSet.active())
        FDataSet.emptyDataSet();
    // Only the first five characters decide, so a code that began with them would be read as XML.
    if (value.left(5).compare(QLatin1String("<?xml"), Qt::CaseInsensitive) == 0) {
        loadFromXmlText(FDataSet, value);
        ShowSelection();
        return;
    }
    edCode->setEditList(true);
    edCode->setValue(value);
    // A plain code is not written to the emptied table here; it waits in the combo box until
    // DataSet() is next called.
    edSelect->setChecked(!edCode->text().isEmpty());
}

QString TfrRecordSelector::ownerCaption() const
{
    // Takes the title of the nearest parent that has one, so a frame inside untitled panels still
    // gets its window's title.
    for (const QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (!w->windowTitle().isEmpty())
            return w->windowTitle();
    }
    return QString();
}

void TfrRecordSelector::btnMoreClick()
{
    runGuarded([this] {
        if (!lcdsData)
            return; // not bound to a lookup list: nothing to pick from
        TfmRecordSelector dialog(this);
        F = &dialog;
        // Clears F on each way out, including an exception. It is declared after the dialog, so it
        // runs before the dialog is destroyed and F never points to a dead one.
        struct Forget {
            TfmRecordSelector*& f;
            ~Forget() { f = nullptr; }
        } forget{F};
        if (m_view) {
            dialog.SetGridView(*m_view);
        } else {
            // With no view bound, the dialog still gets one column that shows the key field.
            TLookupView keyOnly;
            GridView::Column key;
            key.name = FKeyField;
            key.caption = FKeyField;
            key.field = FKeyField;
            key.width = 120;
            keyOnly.columns = {key};
            keyOnly.keyFieldNames = FKeyField;
            dialog.SetGridView(keyOnly);
        }
        dialog.SetClietDataSet(lcdsData);
        // Read through DataSet(): a code typed but not yet taken over is marked as well.
        dialog.setSelectedDataSet(DataSet());
        dialog.setWindowTitle(ownerCaption() + QStringLiteral(" - ") + FFrameCaption);
        const int result = dialog.exec();
        // An error raised while the dialog was writing the selection is kept by the dialog and
        // thrown again here, outside its event loop, so that runGuarded handles it.
        if (const std::exception_ptr error = dialog.closeError())
            std::rethrow_exception(error);
        if (result == QDialog::Accepted)
            ShowSelection();
    });
}

void TfrRecordSelector::edSelectPropertiesEditValueChanged()
{
    if (!edSelect->isChecked()) {
        edCode->setValue(QString());
        // The table can already be closed at this point: closing it clears the tick, which leads
        // back into this handler.
        if (FDataSet.active())
            FDataSet.emptyDataSet();
    }
    if (FOnChange)
        FOnChange(edSelect);
}

void TfrRecordSelector::edCodePropertiesEditValueChanged()
{
    edSelect->setChecked(!edCode->text().isEmpty());
    if (FOnChange)
        FOnChange(edCode);
}

void TfrRecordSelector::edCodePicked()
{
    // A code picked from the list becomes the only selection at the next read. Opening
    // and closing the list without picking leaves the selection alone.
    if (FDataSet.active())
        FDataSet.emptyDataSet();
}

void TfrRecordSelector::edCodeEdited()
{
    // Typing over the summary of several codes replaces them with what is typed.
    if (FDataSet.active() && FDataSet.recordCount() >= 2)
        FDataSet.emptyDataSet();
}

void TfrRecordSelector::dataSetEvent(gpc::DataSet& dataSet, DataEvent event)
{
    // Opening the table raises the same event, so the state is tested to react to closing only.
    if (event == DataEvent::ActiveChanged && !dataSet.active())
        runGuarded([this] { DataSetAfterClose(); });
}

void TfrRecordSelector::DataSetAfterClose()
{
    edSelect->setChecked(false);
}

// ----------------------------------------------------------------------------------------

namespace {

// Read once, in a selector's constructor. If the view has no data source by then, the selector has
// no list and its button does nothing until the host sets one.
gpc::DataSet* repositoryList(const TLookupView& view)
{
    return view.dataSource ? view.dataSource->dataSet() : nullptr;
}

} // namespace

// This and the three constructors below choose the lookup list but not the drop-down view; the
// combo box has no columns until the host calls SetGridView or bindLookup.
TfrSTCategorySelector::TfrSTCategorySelector(QWidget* parent) : TfrRecordSelector(parent)
{
    shapeCodeTable();
    setSelectorCaption(QStringLiteral("Stock Category"));
    FFrameCaption = QStringLiteral("Select Stock Category...");
    lcdsData = repositoryList(LookupViewRepository().gvSTCategoryTpl);
    FKeyField = QStringLiteral("Code");
}

TfrSTGroupSelector::TfrSTGroupSelector(QWidget* parent) : TfrRecordSelector(parent)
{
    shapeCodeTable();
    setSelectorCaption(QStringLiteral("Stock Group"));
    FFrameCaption = QStringLiteral("Select Stock Group...");
    lcdsData = repositoryList(LookupViewRepository().gvSTGroup);
    FKeyField = QStringLiteral("Code");
}

TfrSTPriceTagSelector::TfrSTPriceTagSelector(QWidget* parent) : TfrRecordSelector(parent)
{
    shapeCodeTable();
    setSelectorCaption(QStringLiteral("Price Tag"));
    FFrameCaption = QStringLiteral("Select Stock Price Tag...");
    lcdsData = repositoryList(LookupViewRepository().gvSTPriceTag);
    FKeyField = QStringLiteral("Code");
}

TfrTaxSelector::TfrTaxSelector(QWidget* parent) : TfrRecordSelector(parent)
{
    shapeCodeTable();
    setSelectorCaption(QStringLiteral("Tax"));
    FFrameCaption = QStringLiteral("Select Tax...");
    lcdsData = repositoryList(LookupViewRepository().gvTax);
    FKeyField = QStringLiteral("Code");
}

} // namespace gpc
