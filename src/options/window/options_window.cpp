#include "options/window/options_window.h"

#include "options/file/options_file.h"
#include "options/window/options_delegate.h"
#include "platform/dataset/datapacket.h"
#include "platform/widgets/grid_view.h"
#include "platform/widgets/user_messages.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace gpc {

namespace {

enum Column { SeqColumn, TypeColumn, DescriptionColumn, ContentColumn };

const char* const kOptionFields[] = {"SEQ", "TYPE", "DESCRIPTION", "CONTENT"};

bool isEditing(const DataSet& ds)
{
    return ds.state() == DataSetState::Edit || ds.state() == DataSetState::Insert;
}

QString unreadable(const QString& fileName, const QString& why)
{
    return QStringLiteral("The options file \"%1\" cannot be read: %2\n\nThe file has been left as it is.")
        .arg(QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath()), why);
}

} // namespace

TfmOptions::TfmOptions(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmOptions"));
    setWindowTitle(QStringLiteral("Options"));
    // A fixed dialog border with only the close box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    tvOptions = new GridView(this);
    tvOptions->setObjectName(QStringLiteral("tvOptions"));
    tvOptions->setGridMode(true); // rows in SEQ order, as the dataset's index keeps them
    tvOptions->setSortingAllowed(false);
    tvOptions->setColumnAutoWidth(true);
    tvOptions->setRowIndicatorVisible(true);
    tvOptions->tableView()->verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    GridView::Column seq;
    seq.name = QStringLiteral("tvOptionsSEQ");
    seq.caption = QStringLiteral("SEQ");
    seq.field = QStringLiteral("SEQ");
    seq.width = 30;
    GridView::Column type;
    type.name = QStringLiteral("tvOptionsTYPE");
    type.caption = QStringLiteral("Type");
    type.field = QStringLiteral("TYPE");
    type.width = 50;
    GridView::Column description;
    description.name = QStringLiteral("tvOptionsDESCRIPTION");
    description.caption = QStringLiteral("Description");
    description.field = QStringLiteral("DESCRIPTION");
    description.width = 125;
    GridView::Column content;
    content.name = QStringLiteral("tvOptionsCONTENT");
    content.caption = QStringLiteral("Content");
    content.field = QStringLiteral("CONTENT");
    content.width = 273;
    tvOptions->setColumns({seq, type, description, content});
    tvOptions->model()->setBufferedEditing(true);
    // Typing on a cell starts editing it, with what was typed, as in a spreadsheet.
    tvOptions->tableView()->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                            QAbstractItemView::AnyKeyPressed);
    tvOptions->setDataSet(&cdsOptions);
    cdsOptions.addObserver(this); // after the grid's model: it has seen a change when we act on it

    m_delegate = new OptionsDelegate(TypeColumn, ContentColumn, this);
    m_delegate->setContentBytes([this](int row) { return contentOfRow(row); });
    m_delegate->setFileLoader([this](const QString& path) { LoadContentFromFile(path); });
    for (int c = SeqColumn; c <= ContentColumn; ++c)
        tvOptions->tableView()->setItemDelegateForColumn(c, m_delegate);

    navigator = new NavigatorBar(this);
    navigator->setObjectName(QStringLiteral("navigator"));
    connect(navigator, &NavigatorBar::clicked, this, &TfmOptions::runCommand);

    btnOk = new QPushButton(QStringLiteral("&Ok"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setAutoDefault(false);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 8);
    layout->setSpacing(2);
    layout->addWidget(tvOptions, 1);
    layout->addWidget(navigator);
    layout->addSpacing(6);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addStretch();
    layout->addLayout(buttons);

    // The grid's widths were drawn for an 8-point desktop font; a larger font gets a
    // larger dialog, so that the columns keep their shares and their captions.
    const qreal scale = std::max<qreal>(1.0, fontMetrics().height() / 13.0);
    setFixedSize(int(560 * scale), int(330 * scale));

    // The dialog sees its controls' keys first (F2, F3, F5, Enter in the grid).
    qApp->installEventFilter(this);
    updateNavigator();
}

TfmOptions::~TfmOptions()
{
    qApp->removeEventFilter(this);
    cdsOptions.removeObserver(this);
    tvOptions->setDataSet(nullptr);
}

// ------------------------------------------------------------------------------------------
// Loading and saving

void TfmOptions::loadFile(DataSet& target)
{
    QFile file(lDBXMLFile);
    if (!file.open(QIODevice::ReadOnly))
        throw OptionsError(unreadable(lDBXMLFile, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw OptionsError(unreadable(lDBXMLFile, file.errorString()));
    // Checked on a copy first: a file that is no options table changes nothing.
    DataSet probe;
    try {
        loadFromPacket(probe, bytes);
    } catch (const std::exception& e) {
        throw OptionsError(unreadable(lDBXMLFile, QString::fromUtf8(e.what())));
    }
    for (const char* name : kOptionFields) {
        if (probe.fieldIndex(QLatin1String(name)) < 0)
            throw OptionsError(unreadable(
                lDBXMLFile, QStringLiteral("it is no options table (it has no field %1)").arg(QLatin1String(name))));
    }
    loadFromPacket(target, bytes);
    target.setLogChanges(false);
    target.setIndexFieldNames(QStringLiteral("SEQ"));
    target.first();
}

void TfmOptions::LoadOptions()
{
    m_unsaved = false;
    if (!QFileInfo::exists(lDBXMLFile)) {
        // The one place that creates an options file: empty, with its four fields.
        CreateOptionsDataSet(cdsOptions);
        cdsOptions.setLogChanges(false);
        cdsOptions.setIndexFieldNames(QStringLiteral("SEQ"));
        SaveOptions();
        return;
    }
    loadFile(cdsOptions);
}

bool TfmOptions::SaveOptions()
{
    if (!cdsOptions.active())
        return true;
    const bool saved = runGuarded([this] { SaveDataSetToXmlFile(cdsOptions, lDBXMLFile); });
    if (saved)
        m_unsaved = false;
    return saved;
}

void TfmOptions::dataSetEvent(DataSet& dataSet, DataEvent event)
{
    const bool wasEditing = m_lastState == DataSetState::Edit || m_lastState == DataSetState::Insert;
    m_lastState = dataSet.state();
    // A post ends the edit with news of the row; a cancel ends it with a state change.
    const bool posted = wasEditing && m_lastState == DataSetState::Browse &&
                        (event == DataEvent::RecordChanged || event == DataEvent::DataSetChanged);
    if (posted)
        SaveOptions();
    updateNavigator();
}

void TfmOptions::done(int result)
{
    // Closing (Ok, the close box, Esc) posts the row being edited and saves the table.
    // When the save fails the dialog stays open, so that nothing is lost unseen.
    if (!runGuarded([this] { leaveRow(); }) || !SaveOptions())
        return;
    QDialog::done(result);
}

// ------------------------------------------------------------------------------------------
// Commands

void TfmOptions::runCommand(NavigatorBar::Button which)
{
    switch (which) {
    case NavigatorBar::First:
        First();
        break;
    case NavigatorBar::Prior:
        Prior();
        break;
    case NavigatorBar::Next:
        Next();
        break;
    case NavigatorBar::Last:
        Last();
        break;
    case NavigatorBar::Append:
        Append();
        break;
    case NavigatorBar::Delete:
        Delete();
        break;
    case NavigatorBar::Edit:
        Edit();
        break;
    case NavigatorBar::Post:
        Post();
        break;
    case NavigatorBar::Cancel:
        Cancel();
        break;
    case NavigatorBar::ButtonCount:
        break;
    }
}

void TfmOptions::leaveRow()
{
    m_delegate->commitAndClose();
    tvOptions->model()->endRowEdit();
}

void TfmOptions::First()
{
    runGuarded([this] {
        leaveRow();
        if (cdsOptions.active())
            cdsOptions.first();
    });
}

void TfmOptions::Prior()
{
    runGuarded([this] {
        const bool wasInserting = cdsOptions.state() == DataSetState::Insert;
        leaveRow();
        // Leaving a new row for the one above it: the row above a dropped new row is
        // the row the dataset stands on.
        if (cdsOptions.active() && !(wasInserting && cdsOptions.state() == DataSetState::Browse &&
                                     cdsOptions.recNo() == cdsOptions.recordCount()))
            cdsOptions.prior();
    });
}

void TfmOptions::Next()
{
    runGuarded([this] {
        leaveRow();
        if (cdsOptions.active())
            cdsOptions.next();
    });
}

void TfmOptions::Last()
{
    runGuarded([this] {
        leaveRow();
        if (cdsOptions.active())
            cdsOptions.last();
    });
}

void TfmOptions::Append()
{
    runGuarded([this] {
        if (!cdsOptions.active())
            return;
        leaveRow();
        // Before the insert: the number walks the table, out of the grid's sight.
        std::optional<int> seq;
        {
            tvOptions->beginUpdate();
            ScopeExit updated([this] { tvOptions->endUpdate(); });
            auto held = holdControls(cdsOptions);
            seq = NextFreeNumber(cdsOptions, QStringLiteral("Seq"));
        }
        cdsOptions.append();
        // The new row: its number and TYPE's default. Neither counts as the user's
        // change, so a new row left untouched is dropped.
        if (seq)
            cdsOptions.fieldByName(QStringLiteral("Seq"))->setAsInteger(*seq);
        cdsOptions.fieldByName(QStringLiteral("Type"))->setAsString(QStringLiteral("String"));
        tvOptions->model()->currentRowValuesChanged();
        tvOptions->setFocusedColumn(SeqColumn);
        tvOptions->setFocus();
    });
}

void TfmOptions::Delete()
{
    runGuarded([this] {
        m_delegate->revertAndClose();
        if (!cdsOptions.active())
            return;
        if (cdsOptions.state() == DataSetState::Insert) {
            cdsOptions.cancel(); // a new row is only dropped
            return;
        }
        cdsOptions.cancel();
        if (cdsOptions.isEmpty())
            return;
        cdsOptions.deleteRecord(); // saved with the next post, or at close
        m_unsaved = true;
    });
}

void TfmOptions::Edit()
{
    runGuarded([this] {
        // An empty table has no row to edit (the dataset would start a new one unnumbered).
        if (cdsOptions.active() && cdsOptions.state() == DataSetState::Browse && !cdsOptions.isEmpty())
            cdsOptions.edit();
    });
}

void TfmOptions::Post()
{
    runGuarded([this] {
        m_delegate->commitAndClose();
        if (cdsOptions.active() && isEditing(cdsOptions))
            cdsOptions.post(); // the save follows the post
    });
}

void TfmOptions::Cancel()
{
    runGuarded([this] {
        m_delegate->revertAndClose();
        if (cdsOptions.active())
            cdsOptions.cancel();
    });
}

void TfmOptions::Refresh()
{
    runGuarded([this] {
        if (!cdsOptions.active())
            return;
        leaveRow();
        // Rows deleted here are saved before the file is read again, not lost.
        if (m_unsaved && !SaveOptions())
            return;
        const Value seq = cdsOptions.isEmpty() ? Value() : cdsOptions.fieldByName(QStringLiteral("Seq"))->value();
        loadFile(cdsOptions);
        if (!seq.isNull())
            cdsOptions.locate(QStringLiteral("SEQ"), {seq});
    });
}

void TfmOptions::LoadContentFromFile(const QString& path)
{
    runGuarded([&] {
        DataSetTableModel* model = tvOptions->model();
        const int row = model->currentRow();
        if (row < 0)
            return;
        const auto tooLarge = [&path](qint64 size) {
            return OptionsError(QStringLiteral("The file \"%1\" is %2 MB; a Blob or Icon option holds at most %3 "
                                               "MB.\n\nThe file was not loaded.")
                                    .arg(QDir::toNativeSeparators(path))
                                    .arg(double(size) / (1024 * 1024), 0, 'f', 1)
                                    .arg(MaxContentFileSize / (1024 * 1024)));
        };
        const QFileInfo info(path);
        if (info.size() > MaxContentFileSize)
            throw tooLarge(info.size());
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw OptionsError(
                QStringLiteral("Cannot read \"%1\": %2").arg(QDir::toNativeSeparators(path), file.errorString()));
        // Never more than the limit and one byte, whatever the file claims to hold.
        const QByteArray bytes = file.read(MaxContentFileSize + 1);
        if (file.error() != QFileDevice::NoError)
            throw OptionsError(
                QStringLiteral("Cannot read \"%1\": %2").arg(QDir::toNativeSeparators(path), file.errorString()));
        if (bytes.size() > MaxContentFileSize)
            throw tooLarge(bytes.size());
        // Into the row's edit buffer: the row stays in edit mode until it is posted.
        model->setData(model->index(row, ContentColumn), QVariant(bytes), Qt::EditRole);
    });
}

QWidget* TfmOptions::openCellEditor()
{
    QTableView* table = tvOptions->tableView();
    const QModelIndex current = table->currentIndex();
    if (!current.isValid())
        return nullptr;
    if (!m_delegate->openEditor())
        table->edit(current);
    return m_delegate->openEditor();
}

QByteArray TfmOptions::contentOfRow(int row)
{
    if (!cdsOptions.active())
        return QByteArray();
    const int field = cdsOptions.fieldIndex(QStringLiteral("CONTENT"));
    if (field < 0)
        return QByteArray();
    const bool newRow = cdsOptions.state() == DataSetState::Insert && row == cdsOptions.recordCount();
    const Value& value = newRow ? cdsOptions.value(field) : cdsOptions.valueAt(row, field);
    return value.isNull() ? QByteArray() : value.toBytes();
}

// ------------------------------------------------------------------------------------------
// Keys and the navigator

void TfmOptions::moveToNextCell()
{
    m_delegate->commitAndClose();
    QTableView* table = tvOptions->tableView();
    QAbstractItemModel* model = table->model();
    const QModelIndex current = table->currentIndex();
    if (!current.isValid())
        return;
    int row = current.row();
    int column = current.column() + 1;
    if (column >= model->columnCount()) {
        if (row + 1 >= model->rowCount())
            return; // the last cell of the last row
        ++row;
        column = 0;
    }
    table->setCurrentIndex(model->index(row, column));
}

bool TfmOptions::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto* widget = qobject_cast<QWidget*>(watched);
    // Pop-ups (the calendar, the memo, a drop-down list) are windows of their own and
    // keep their keys.
    if (!widget || widget->window() != this)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    QTableView* table = tvOptions->tableView();
    const bool inGrid = widget == table || table->isAncestorOf(widget);
    switch (key->key()) {
    case Qt::Key_F2:
        Edit();
        openCellEditor();
        return true;
    case Qt::Key_F3:
        Post();
        return true;
    case Qt::Key_F5:
        Refresh();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!inGrid || modifiers != Qt::NoModifier)
            return false;
        moveToNextCell();
        return true;
    case Qt::Key_Escape:
        // Esc drops the row's edit first; with nothing to drop it closes the dialog.
        if (inGrid && !m_delegate->openEditor() && cdsOptions.active() && isEditing(cdsOptions)) {
            Cancel();
            return true;
        }
        return false;
    default:
        return false;
    }
}

void TfmOptions::updateNavigator()
{
    const bool open = cdsOptions.active();
    const bool editing = open && isEditing(cdsOptions);
    const int count = open ? cdsOptions.recordCount() : 0;
    const int recNo = open ? cdsOptions.recNo() : -1;
    const bool inserting = open && cdsOptions.state() == DataSetState::Insert;
    auto enable = [this](NavigatorBar::Button b, bool on) { navigator->button(b)->setEnabled(on); };
    enable(NavigatorBar::First, count > 0 && (inserting || recNo > 1));
    enable(NavigatorBar::Prior, count > 0 && (inserting || recNo > 1));
    enable(NavigatorBar::Next, count > 0 && !inserting && recNo < count);
    enable(NavigatorBar::Last, count > 0 && (inserting || recNo < count));
    enable(NavigatorBar::Append, open);
    enable(NavigatorBar::Delete, inserting || count > 0);
    enable(NavigatorBar::Edit, count > 0 && !editing);
    enable(NavigatorBar::Post, editing);
    enable(NavigatorBar::Cancel, editing);
}

void ShowOptionsEditor(const QString& fileName, QWidget* parent)
{
    TfmOptions dialog(parent);
    dialog.lDBXMLFile = fileName;
    try {
        dialog.LoadOptions();
    } catch (const std::exception& e) {
        userMessages().error(QString::fromUtf8(e.what()));
        return;
    }
    dialog.exec();
}

} // namespace gpc
