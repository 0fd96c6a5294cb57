/*
 * Drives the options dialog with key presses and mouse clicks, then reads the options file back
 * from disk, so that what the grid shows, the dataset's state and the saved rows can be compared.
 * A test usually writes a small file into its own temporary folder, calls open(), and then works
 * through the fixture's helpers, which need the dialog that open() makes. Typed text passes from
 * the cell editor into the row with Enter, and from the row into the file with a post. Error
 * messages collect in a recorder; a test that expects one has to clear it, or the teardown check
 * fails.
 */
#include "options/file/options_file.h"
#include "options/window/file_load_edit.h"
#include "options/window/options_delegate.h"
#include "options/window/options_window.h"
#include "options/window/popup_memo_edit.h"
#include "options_rows.h"
#include "platform/dataset/datapacket.h"
#include "platform/services/clock.h"
#include "platform/widgets/date_editor.h"
#include "platform/widgets/grid_view.h"
#include "support/dataset_fixture.h"
#include "support/message_recorder.h"
#include "support/model_checker.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QValidator>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace gpc;
using gpc::test::CheckedModel;
using gpc::test::MessageRecorder;
using gpc::test::writeOptionsFile;

namespace {

// Column numbers of the grid from left to right, passed to cell(), edit(), focus() and type(); the
// order has to match the grid's model.
enum { Seq, Type, Description, Content };

// Turns the text into a std::string, which compares with plain literals and which a failed
// expectation prints in readable form.
std::string str(const QString& text)
{
    return text.toStdString();
}

// A file that cannot be opened gives an empty array, the same result as a file with no bytes.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns void because ASSERT_TRUE needs that; a failed assertion leaves this function but does
// not end the calling test.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    // The options file lies in a subfolder of the temporary folder, and opening a file for writing
    // does not create missing folders.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// One field of every row of the file on disk, in SEQ order.
QStringList fileColumn(const QString& path, const QString& field)
{
    // A dataset of its own, loaded from disk, so that the result holds what was saved and not what
    // the dialog still has in memory.
    DataSet ds;
    loadFromFile(ds, path);
    ds.setIndexFieldNames(QStringLiteral("SEQ"));
    return gpc::test::columnTexts(ds, field);
}

// The file chooser of the Blob and Icon editor, answering with a set path.
struct ChooserStub {
    // Left empty, this stands for a user who cancels the chooser.
    QString answer;
    QStringList asked; // caption, folder, filter of the last question
    // The chooser that was set before, put back by the destructor so that the stub does not
    // outlast its test.
    OpenFileChooser previous;
    ChooserStub()
    {
        // The lambda keeps a pointer to this object, so the stub has to stay in place, neither
        // copied nor moved, until the destructor takes the lambda out again.
        previous =
            setOpenFileChooser([this](QWidget*, const QString& caption, const QString& folder, const QString& filter) {
                asked = {caption, folder, filter};
                return answer;
            });
    }
    ~ChooserStub() { setOpenFileChooser(std::move(previous)); }
};

// The options editor on a file in a folder of its own, shown as the user sees it, with
// its grid's model under Qt's model tester.
class OptionsWindow : public ::testing::Test {
protected:
    // Declared first and so destroyed last: the folder is still there while the dialog goes away.
    QTemporaryDir dir;
    MessageRecorder messages;
    std::unique_ptr<TfmOptions> dialog;
    std::unique_ptr<CheckedModel> checked; // goes before the dialog and its model

    QString path() const { return dir.filePath(OptionsFileName()); }

    // An error box a test does not take is a failure.
    void TearDown() override { EXPECT_EQ(messages.errors, QStringList()); }

    // The path has to be set before LoadOptions() reads it. Calling open() again, as the tests
    // with a table of cases do, replaces the dialog with a new one on the same path.
    TfmOptions& open()
    {
        dialog = std::make_unique<TfmOptions>();
        dialog->lDBXMLFile = path();
        // Attached before the load, so the changes that the load makes to the model are checked
        // too.
        checked = std::make_unique<CheckedModel>(dialog->tvOptions->model());
        dialog->LoadOptions();
        dialog->show();
        // Lets the events queued by show() run before a test sends keys or clicks.
        QApplication::processEvents();
        return *dialog;
    }

    // The model that the table view itself uses, so row numbers here are the rows as shown.
    QAbstractItemModel* grid() const { return dialog->tvOptions->tableView()->model(); }
    QString cell(int row, int column) const { return grid()->index(row, column).data(Qt::EditRole).toString(); }
    QStringList column(int c) const
    {
        QStringList out;
        for (int row = 0; row < grid()->rowCount(); ++row)
            out.append(cell(row, c));
        return out;
    }
    DataSetState state() const { return dialog->cdsOptions.state(); }

    void focus(int row, int column)
    {
        // Changing the row can itself post a row that is in edit and so write the file; tests use
        // focus() for that effect as well as for moving.
        dialog->tvOptions->setFocusedRow(row);
        dialog->tvOptions->setFocusedColumn(column);
        QApplication::processEvents();
    }
    // The cell's editor, opened as a double click opens it.
    QWidget* edit(int row, int column)
    {
        // openCellEditor() takes no position, so the cell must have the focus before the call.
        focus(row, column);
        return dialog->openCellEditor();
    }
    // Types into a plain cell and leaves it with Enter.
    void type(int row, int column, const QString& text)
    {
        // Works for cells edited in a line edit, such as Description. The Content cell of a String
        // row opens a QPlainTextEdit, so the cast would give null and the assertion would stop
        // here.
        auto* line = qobject_cast<QLineEdit*>(edit(row, column));
        ASSERT_NE(line, nullptr);
        // With the old text selected, the first typed character replaces it; otherwise the new
        // text would be added to it.
        line->selectAll();
        QTest::keyClicks(line, text);
        press(Qt::Key_Return);
    }
    // A key as the user presses it: into the open editor, else into the grid.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Looked up again for every key, because a key can close the editor. After Enter has
        // closed it, a following Esc goes to the grid and acts on the row instead of the cell.
        QWidget* target = dialog->delegate()->openEditor();
        QTest::keyClick(target ? target : dialog->tvOptions->tableView(), key, modifiers);
        QApplication::processEvents();
    }
    void click(NavigatorBar::Button button)
    {
        // Goes through the real button, so a disabled button does nothing here, as it would for
        // the user.
        QTest::mouseClick(dialog->navigator->button(button), Qt::LeftButton);
        QApplication::processEvents();
    }
};

} // namespace

// Numbers are filled into gaps first: with 1, 2 and 5 taken, three appends give 3, 4 and then 6.
// Each new row is posted before the next append, so its number counts as taken.
TEST_F(OptionsWindow, NewRowsTakeTheSmallestFreeNumbers)
{
    writeOptionsFile(path(), {{1, "String", "A", QByteArray("a")},
                              {2, "String", "B", QByteArray("b")},
                              {5, "String", "E", QByteArray("e")}});
    open();
    for (const QString& expected : {QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("6")}) {
        click(NavigatorBar::Append);
        const int row = grid()->rowCount() - 1; // a new row shows after the others
        EXPECT_EQ(str(cell(row, Seq)), str(expected));
        EXPECT_EQ(str(cell(row, Type)), "String");
        EXPECT_EQ(dialog->tvOptions->focusedRow(), row);
        EXPECT_EQ(dialog->tvOptions->focusedColumn(), Seq); // it starts in its first cell
        // The typed description marks the row as changed. Without it the row would count as
        // untouched and be dropped, as the end of this test shows.
        type(row, Description, QStringLiteral("Option ") + expected);
        click(NavigatorBar::Post);
    }
    const QStringList numbers{"1", "2", "3", "4", "5", "6"};
    EXPECT_EQ(fileColumn(path(), "SEQ"), numbers);
    EXPECT_EQ(column(Seq), numbers); // the grid lists the rows by SEQ
    // The type was not entered by hand in the new rows, so this shows that the default String
    // reaches the file as well as the grid.
    EXPECT_EQ(fileColumn(path(), "Type"), QStringList(6, QStringLiteral("String")));

    // A new row the user leaves untouched is dropped, not saved.
    const QByteArray before = fileBytes(path());
    click(NavigatorBar::Append);
    // Rows count from 0, so row 6 is the seventh, and 7 is the next free number after 1 to 6.
    EXPECT_EQ(str(cell(6, Seq)), "7");
    click(NavigatorBar::First);
    EXPECT_EQ(grid()->rowCount(), 6);
    EXPECT_EQ(state(), DataSetState::Browse);
    // Comparing whole files, not just the rows, shows that dropping the new row left the file's
    // content as it was.
    EXPECT_EQ(fileBytes(path()), before);
}

TEST_F(OptionsWindow, APostSavesAtOnceAndADeleteWaitsForTheNextSave)
{
    writeOptionsFile(path(), {{1, "String", "A", QByteArray("a")},
                              {2, "String", "B", QByteArray("b")},
                              {3, "String", "C", QByteArray("c")}});
    open();
    // Enter moves from Description to Content in the same row, so the row stays in edit and
    // nothing is written yet.
    type(1, Description, QStringLiteral("Bee"));
    EXPECT_EQ(state(), DataSetState::Edit);
    EXPECT_EQ(fileColumn(path(), "Description"), (QStringList{"A", "B", "C"})); // held in the row

    // The save replaces the file: a second name for the old one keeps the old text, and
    // no temporary file is left beside it.
    const QByteArray old = fileBytes(path());
    // Placed in the temporary folder itself and not beside the options file, so that it does not
    // turn up in the folder listing checked below.
    const QString link = dir.filePath(QStringLiteral("old-options"));
    // A hard link names the same file data as the original path. Writing in place would change
    // what both names show; putting a new file under the path leaves the link on the old data.
    ASSERT_EQ(::link(QFile::encodeName(path()).constData(), QFile::encodeName(link).constData()), 0);
    click(NavigatorBar::Post);
    EXPECT_EQ(state(), DataSetState::Browse);
    EXPECT_EQ(fileColumn(path(), "Description"), (QStringList{"A", "Bee", "C"}));
    EXPECT_EQ(fileBytes(link), old);
    // The listing has to hold exactly this one name, so a leftover of the save under some other
    // name would fail here.
    EXPECT_EQ(QDir(QFileInfo(path()).path()).entryList(QDir::Files), QStringList{"CorlexGlbPriceChangeOptions"});

    // Deleting A moves the others up by one, so from here on row 0 is Bee and row 1 is C.
    focus(0, Description);
    click(NavigatorBar::Delete);
    EXPECT_EQ(column(Description), (QStringList{"Bee", "C"}));
    EXPECT_EQ(fileColumn(path(), "Description"), (QStringList{"A", "Bee", "C"})); // not yet

    // Moving to another row posts the edited one, and the save takes the delete along.
    type(1, Description, QStringLiteral("Sea"));
    // The move from row 1 to row 0 posts Sea. That post writes the whole dataset, so A, deleted
    // earlier, leaves the file in the same save.
    focus(0, Description);
    EXPECT_EQ(state(), DataSetState::Browse);
    EXPECT_EQ(fileColumn(path(), "Description"), (QStringList{"Bee", "Sea"}));
}

// Each way starts with two open changes: A is deleted but not saved, and B is being edited to Bee.
// Closing has to save the delete in every case; only Esc gives up the edit, so the file then holds
// B and C.
TEST_F(OptionsWindow, EveryWayOfClosingPostsAndSaves)
{
    struct Way {
        const char* name;
        std::function<void()> close;
        // The Description column expected in the file once the dialog has closed.
        QStringList saved;
    };
    // The lambdas reach the dialog through the fixture when they run, so each one acts on the
    // dialog that open() has just made in its pass of the loop.
    const Way ways[] = {
        {"Ok", [this] { QTest::mouseClick(dialog->btnOk, Qt::LeftButton); }, {"Bee", "C"}},
        {"close box", [this] { dialog->close(); }, {"Bee", "C"}},
        // The first Esc drops the row's edit, the second closes.
        {"Esc",
         [this] {
             // type() has already closed the cell editor with Enter, so both keys go to the grid.
             press(Qt::Key_Escape);
             press(Qt::Key_Escape);
         },
         {"B", "C"}},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        writeOptionsFile(path(), {{1, "String", "A", QByteArray("a")},
                                  {2, "String", "B", QByteArray("b")},
                                  {3, "String", "C", QByteArray("c")}});
        open();
        focus(0, Description);
        click(NavigatorBar::Delete);
        // Row 0 is B by now, because the delete just above removed A.
        type(0, Description, QStringLiteral("Bee"));
        // Makes sure that the row is still in edit; otherwise the closing step would have nothing
        // to post or drop.
        ASSERT_EQ(state(), DataSetState::Edit);
        way.close();
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(fileColumn(path(), "Description"), way.saved);
    }
}

// The Type column of a row picks the editor of its Content cell. Types without an editor of their
// own, here Bitmap, JPG and GIF, get the same plain text editor as String.
TEST_F(OptionsWindow, ContentIsEditedByTheEditorOfTheRowsType)
{
    // The length is given because the data starts with a zero byte, at which a plain C string
    // would end.
    const QByteArray icon("\x00\x01", 2);
    writeOptionsFile(path(), {{1, "Integer", "I", QByteArray("41")},
                              {2, "Date", "D", QByteArray("05/03/2024")},
                              {3, "String", "S", QByteArray("one\ntwo")},
                              {4, "Memo", "M", QByteArray("line 1\nline 2")},
                              {5, "Icon", "Ic", icon},
                              {6, "Blob", "Bl", QByteArray("abc")},
                              {7, "Bitmap", "Bm", QByteArray("bm")},
                              {8, "JPG", "J", QByteArray("jpg")},
                              {9, "GIF", "G", QByteArray("gif")}});
    open();
    struct Case {
        const char* editor;
        // Reads the value out of the open editor as text, so that one comparison serves every kind
        // of editor.
        std::function<QString(QWidget*)> shows;
        const char* shown;
    };
    // These casts do not check the type. They rely on the class name having been asserted before
    // shows() is called.
    const auto plain = [](QWidget* w) { return static_cast<QPlainTextEdit*>(w)->toPlainText(); };
    const auto line = [](QWidget* w) { return static_cast<QLineEdit*>(w)->text(); };
    // Listed in the order of the rows written above, since one index serves both. The stored
    // 05/03/2024 is read day first and so appears as 2024-03-05, while Icon and Blob show only
    // their size: 2 bytes for the icon and 3 for abc.
    const Case cases[] = {
        {"QSpinBox", [](QWidget* w) { return QString::number(static_cast<QSpinBox*>(w)->value()); }, "41"},
        {"gpc::DateEditor", [](QWidget* w) { return static_cast<DateEditor*>(w)->date().toString(Qt::ISODate); },
         "2024-03-05"},
        {"QPlainTextEdit", plain, "one\ntwo"},
        {"gpc::PopupMemoEdit", [](QWidget* w) { return static_cast<PopupMemoEdit*>(w)->memo(); }, "line 1\nline 2"},
        {"gpc::FileLoadEdit", line, "(2 bytes)"},
        {"gpc::FileLoadEdit", line, "(3 bytes)"},
        {"QPlainTextEdit", plain, "bm"},
        {"QPlainTextEdit", plain, "jpg"},
        {"QPlainTextEdit", plain, "gif"},
    };
    for (int row = 0; row < int(std::size(cases)); ++row) {
        SCOPED_TRACE(str(cell(row, Type)));
        QWidget* editor = edit(row, Content);
        ASSERT_NE(editor, nullptr);
        // Compares the exact class name, not just a base class: a FileLoadEdit is also a QLineEdit
        // and would pass a cast to one.
        ASSERT_STREQ(editor->metaObject()->className(), cases[row].editor);
        EXPECT_EQ(str(cases[row].shows(editor)), cases[row].shown);
        press(Qt::Key_Return); // leaving an editor unchanged writes nothing
        EXPECT_EQ(state(), DataSetState::Browse);
    }

    // The date editor: dd/MM/yyyy, Today and Clear, typing kept to the pattern.
    auto* date = qobject_cast<DateEditor*>(edit(1, Content));
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(str(date->displayFormat()), "dd/MM/yyyy");
    EXPECT_EQ(str(date->todayButton()->text()), "Today");
    EXPECT_EQ(str(date->clearButton()->text()), "Clear");
    // Invalid means that the text is refused outright; Intermediate would let it stand as
    // unfinished input. The three samples are a letter, a time after the date and a date with
    // dashes. The copy is not const because validate() takes its text by non-const reference.
    for (QString typed : {QStringLiteral("5x"), QStringLiteral("05/03/2024 10:00"), QStringLiteral("2024-03-05")}) {
        int pos = 0;
        EXPECT_EQ(date->validator()->validate(typed, pos), QValidator::Invalid) << str(typed);
    }
    // Closes the date editor without a change, so the next part starts from a row in Browse.
    press(Qt::Key_Escape);

    // A Memo row made Integer gets the spin editor at its next edit.
    auto* types = qobject_cast<QComboBox*>(edit(3, Type));
    ASSERT_NE(types, nullptr);
    EXPECT_GE(types->width(), types->sizeHint().width()); // the narrow column does not cut the list box
    QStringList offered;
    for (int i = 0; i < types->count(); ++i)
        offered.append(types->itemText(i));
    EXPECT_EQ(offered, OptionsDelegate::optionTypes());
    // The check above ties the list box to the delegate's list; this one pins the names and their
    // order.
    EXPECT_EQ(offered, (QStringList{"String", "Integer", "Date", "Memo", "Icon", "Bitmap", "JPG", "GIF", "Blob"}));
    types->setCurrentIndex(types->findText(QStringLiteral("Integer")));
    press(Qt::Key_Return);
    // The new type is held in the row and not yet saved, and still the next editor is chosen by
    // it.
    EXPECT_EQ(state(), DataSetState::Edit);
    EXPECT_STREQ(edit(3, Content)->metaObject()->className(), "QSpinBox");
    // Pressed while the spin editor is open, so the post has to work from inside an editor too.
    press(Qt::Key_F3);
    // Index 3 is the row with SEQ 4. value() gives an empty string for a missing row, so too short
    // a list fails the comparison instead of stopping the program.
    EXPECT_EQ(fileColumn(path(), "Type").value(3), QStringLiteral("Integer"));
}

// Typing on a cell starts editing it with what was typed, as in the other grids.
TEST_F(OptionsWindow, TypingOnACellStartsEditingIt)
{
    writeOptionsFile(path(), {{1, "String", "Name", QByteArray("old")}});
    open();
    focus(0, Description);
    // The first key opens the editor with that key in it; the rest land in the editor.
    QTest::keyClick(dialog->tvOptions->tableView(), 'N');
    QApplication::processEvents();
    auto* line = qobject_cast<QLineEdit*>(dialog->delegate()->openEditor());
    ASSERT_NE(line, nullptr) << "an editor opened";
    EXPECT_EQ(str(line->text()), "N") << "the old text is replaced, not appended to";
    QTest::keyClicks(line, QStringLiteral("ew"));
    EXPECT_EQ(str(line->text()), "New");
    // Enter takes the text into the row, where the grid shows it before any post.
    press(Qt::Key_Return);
    EXPECT_EQ(str(cell(0, Description)), "New");
}

// Every case runs the same course on a file with one row: open the editor, enter a value, leave
// with Enter, which puts the row into edit, then post with F3 and compare the text read back from
// disk.
TEST_F(OptionsWindow, EachEditorWritesWhatTheUserEntered)
{
    struct Case {
        const char* type;
        // Returns nothing because of the ASSERT inside. A failed cast ends just this function, and
        // the loop goes on to its later checks.
        std::function<void(QWidget*)> enter;
        QString saved;
    };
    // Written day first, in the pattern in which the file keeps its dates.
    const QString today = currentDateTime().date().toString(QStringLiteral("dd/MM/yyyy"));
    const Case cases[] = {
        {"Integer",
         [](QWidget* w) {
             auto* spin = qobject_cast<QSpinBox*>(w);
             ASSERT_NE(spin, nullptr);
             spin->selectAll();
             QTest::keyClicks(spin, QStringLiteral("-42"));
         },
         QStringLiteral("-42")},
        {"Date",
         [](QWidget* w) {
             auto* date = qobject_cast<DateEditor*>(w);
             ASSERT_NE(date, nullptr);
             date->selectAll();
             // Day and month may be typed without leading zeros; the saved text has them filled
             // in, so 7/8/2023 becomes 07/08/2023.
             QTest::keyClicks(date, QStringLiteral("7/8/2023"));
         },
         QStringLiteral("07/08/2023")},
        {"Date",
         [](QWidget* w) {
             auto* date = qobject_cast<DateEditor*>(w);
             ASSERT_NE(date, nullptr);
             // The Today button is used from the opened popup, as a user would reach it.
             date->showPopup();
             date->todayButton()->click();
         },
         today},
        {"Date",
         [](QWidget* w) {
             auto* date = qobject_cast<DateEditor*>(w);
             ASSERT_NE(date, nullptr);
             date->showPopup();
             // Clearing has to save an empty content in place of the date that the row started
             // with.
             date->clearButton()->click();
         },
         QString()},
        {"String",
         [](QWidget* w) {
             auto* text = qobject_cast<QPlainTextEdit*>(w);
             ASSERT_NE(text, nullptr);
             text->selectAll();
             QTest::keyClicks(text, QStringLiteral("first"));
             QTest::keyClick(text, Qt::Key_Return, Qt::ControlModifier); // a line break, not the next cell
             QTest::keyClicks(text, QStringLiteral("second"));
         },
         QStringLiteral("first\nsecond")},
        {"Memo",
         [](QWidget* w) {
             auto* memo = qobject_cast<PopupMemoEdit*>(w);
             ASSERT_NE(memo, nullptr);
             memo->showPopup();
             EXPECT_TRUE(memo->isPopupVisible());
             EXPECT_EQ(memo->popupEditor()->lineWrapMode(), QPlainTextEdit::NoWrap);
             EXPECT_EQ(memo->popupEditor()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
             EXPECT_EQ(memo->popupEditor()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
             // The text goes into the popup's own editor and is taken over by the OK button;
             // Enter, pressed later by the loop, then carries it into the row.
             memo->popupEditor()->setPlainText(QStringLiteral("a\nb"));
             memo->okButton()->click();
         },
         QStringLiteral("a\nb")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // The same starting content serves all types. It is a valid date, so the Clear case really
        // has a value to remove.
        writeOptionsFile(path(), {{1, c.type, "X", QByteArray("01/01/2000")}});
        open();
        QWidget* editor = edit(0, Content);
        ASSERT_NE(editor, nullptr);
        c.enter(editor);
        press(Qt::Key_Return);
        EXPECT_EQ(state(), DataSetState::Edit);
        press(Qt::Key_F3);
        EXPECT_EQ(str(fileColumn(path(), "Content").value(0)), str(c.saved));
    }
}

TEST_F(OptionsWindow, BlobAndIconRowsLoadAFileUpTo16MB)
{
    writeOptionsFile(path(), {{1, "Blob", "Picture", QByteArray("old")}});
    // These 13 bytes include a zero byte, two bytes that are not valid UTF-8 and a CR LF pair, so
    // any treatment as text on the way to the file and back would show. The length is given
    // because of the leading zero.
    const QByteArray payload("\x00\x01\xfe\xff binary\r\n", 13);
    const QString payloadFile = dir.filePath(QStringLiteral("payload.bin"));
    writeBytes(payloadFile, payload);
    // Stands in for the real file dialog, which would wait for a user. Its answer is still empty,
    // so the first question counts as cancelled.
    ChooserStub chooser;
    open();
    auto* editor = qobject_cast<FileLoadEdit*>(edit(0, Content));
    ASSERT_NE(editor, nullptr);

    editor->loadAction()->trigger(); // cancelled: nothing happens
    EXPECT_EQ(chooser.asked, (QStringList{"Save As...", ".", "All File (*)"}));
    EXPECT_EQ(state(), DataSetState::Browse);

    chooser.answer = payloadFile;
    editor->loadAction()->trigger();
    EXPECT_EQ(state(), DataSetState::Edit); // held in the row until it is posted
    EXPECT_EQ(str(editor->text()), "(13 bytes)");
    EXPECT_EQ(fileColumn(path(), "Content"), QStringList{"old"});
    press(Qt::Key_F3);
    // Read as bytes and not through fileColumn(), because a conversion to text could alter this
    // payload.
    DataSet saved;
    loadFromFile(saved, path());
    saved.first();
    EXPECT_EQ(saved.fieldByName(QStringLiteral("Content"))->asBytes(), payload);

    // At the limit a file loads; one byte more and it is refused with a message.
    struct Size {
        qint64 bytes;
        bool loads;
    };
    // The pair sits on both sides of the limit, so moving the limit by a single byte in either
    // direction fails one of the cases.
    for (const Size size :
         {Size{TfmOptions::MaxContentFileSize, true}, Size{TfmOptions::MaxContentFileSize + 1, false}}) {
        SCOPED_TRACE(size.bytes);
        messages.clear();
        const QString big = dir.filePath(QStringLiteral("big.bin"));
        {
            QFile f(big);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // resize() gives the file its exact size without the test having to build the data.
            // The inner block closes the file before the dialog reads it.
            ASSERT_TRUE(f.resize(size.bytes));
        }
        chooser.answer = big;
        // Called on the dialog directly, so the limit is checked in the load itself, with no
        // editor in between.
        dialog->LoadContentFromFile(big);
        if (size.loads) {
            EXPECT_TRUE(messages.errors.isEmpty());
            EXPECT_EQ(state(), DataSetState::Edit);
            EXPECT_EQ(dialog->cdsOptions.fieldByName(QStringLiteral("Content"))->asBytes().size(), size.bytes);
            // Drops the large content again, so the next size starts in Browse with the saved
            // payload in the row.
            click(NavigatorBar::Cancel);
        } else {
            ASSERT_EQ(messages.errors.size(), 1);
            EXPECT_TRUE(messages.errors[0].contains(QStringLiteral("big.bin"))) << str(messages.errors[0]);
            EXPECT_TRUE(messages.errors[0].contains(QStringLiteral("at most 16 MB"))) << str(messages.errors[0]);
            EXPECT_EQ(state(), DataSetState::Browse);
            // The message was expected. Left in the recorder, it would fail the teardown check.
            messages.clear();
        }
        // Holds for both sizes: after the cancel and after the refusal the row still has the 13
        // bytes saved earlier.
        EXPECT_EQ(dialog->cdsOptions.fieldByName(QStringLiteral("Content"))->asBytes(), payload);
    }
    EXPECT_EQ(fileColumn(path(), "Content").size(), 1);
}

TEST_F(OptionsWindow, AMissingFileIsCreatedEmpty)
{
    // The temporary folder starts out empty, so the load has to make the subfolder as well as the
    // file.
    ASSERT_FALSE(QDir(dir.filePath(QStringLiteral("Common"))).exists());
    open();
    EXPECT_EQ(grid()->rowCount(), 0);
    EXPECT_TRUE(messages.errors.isEmpty());
    DataSet created;
    loadFromFile(created, path());
    // The created file already defines its fields, though it has no rows. The names are in
    // capitals here, while other tests ask for Type or Description, which works because field
    // names match without regard to case.
    EXPECT_EQ(created.fieldNames(), (QStringList{"SEQ", "TYPE", "DESCRIPTION", "CONTENT"}));
    EXPECT_EQ(created.recordCount(), 0);
    click(NavigatorBar::Append);
    // With no rows at all, the smallest free number is 1.
    EXPECT_EQ(str(cell(0, Seq)), "1");
}

TEST_F(OptionsWindow, AFileThatCannotBeReadIsReportedAndLeftAlone)
{
    // A well-formed table that just lacks the options fields. It loads as a packet and so has to
    // be refused for its fields, not for its format.
    DataSet other;
    other.addFieldDef(QStringLiteral("CODE"), FieldType::String, 10);
    other.createDataSet();
    struct Case {
        const char* name;
        QByteArray bytes;
        // A part of the expected message, searched for inside the whole text.
        const char* why;
    };
    const Case cases[] = {
        {"broken XML", "<DATAPACKET><broken", "Invalid data packet"},
        {"empty", "", "Invalid data packet"},
        {"another table", saveToPacket(other), "it is no options table (it has no field SEQ)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(path(), c.bytes);
        messages.clear();
        bool opened = false;
        {
            // If a modal dialog opened, its event loop would run the timer, which notes the dialog
            // and closes it, so the test cannot hang. If none opens, guard is destroyed at the end
            // of the block and the pending timer goes with it, so it cannot fire in a later case.
            QObject guard; // a dialog that opens after all is closed again, and noticed
            QTimer::singleShot(0, &guard, [&opened] {
                if (QWidget* modal = QApplication::activeModalWidget()) {
                    opened = true;
                    modal->close();
                }
            });
            // Uses the public entry point and not open(), because the refusal has to come before
            // any dialog is shown.
            ShowOptionsEditor(path(), nullptr);
        }
        EXPECT_FALSE(opened);
        ASSERT_EQ(messages.errors.size(), 1);
        const QString error = messages.errors[0];
        EXPECT_TRUE(error.contains(QFileInfo(path()).absoluteFilePath())) << str(error);
        EXPECT_TRUE(error.contains(QLatin1String(c.why))) << str(error);
        // A missing file is replaced by an empty table, but one that exists and cannot be read has
        // to keep its bytes.
        EXPECT_EQ(fileBytes(path()), c.bytes);
        messages.clear();
    }
}

// One long session in which each part builds on the rows left by the part before: Alpha, Bee and
// later Other are still there in the final lists. Moving a part means adjusting the expected
// values after it.
TEST_F(OptionsWindow, KeysOfTheDialog)
{
    writeOptionsFile(path(), {{1, "String", "A", QByteArray("a")},
                              {2, "String", "B", QByteArray("b")},
                              {3, "String", "C", QByteArray("c")}});
    open();
    auto enabled = [this](NavigatorBar::Button b) { return dialog->navigator->button(b)->isEnabled(); };

    // F2 puts the row into edit mode with the cell's editor open.
    focus(0, Description);
    press(Qt::Key_F2);
    EXPECT_EQ(state(), DataSetState::Edit);
    // Post and Cancel are available just while a row is in edit, and Edit just while none is; the
    // check after the post below expects the reverse.
    EXPECT_TRUE(enabled(NavigatorBar::Post) && enabled(NavigatorBar::Cancel) && !enabled(NavigatorBar::Edit));
    auto* line = qobject_cast<QLineEdit*>(dialog->delegate()->openEditor());
    ASSERT_NE(line, nullptr);
    line->selectAll();
    QTest::keyClicks(line, QStringLiteral("Alpha"));

    // Enter moves to the next cell, and from the last cell to the next row's first,
    // which posts the row.
    press(Qt::Key_Return);
    // Enter closed the editor and took Alpha into the row, but the file still has A, because the
    // focus stayed on the same row.
    EXPECT_EQ(dialog->delegate()->openEditor(), nullptr);
    EXPECT_EQ(dialog->tvOptions->focusedColumn(), Content);
    EXPECT_EQ(fileColumn(path(), "Description").value(0), QStringLiteral("A"));
    // Content is the last column, so this Enter goes on to row 1, and leaving row 0 posts it.
    press(Qt::Key_Return);
    EXPECT_EQ(dialog->tvOptions->focusedRow(), 1);
    EXPECT_EQ(dialog->tvOptions->focusedColumn(), Seq);
    EXPECT_EQ(state(), DataSetState::Browse);
    EXPECT_FALSE(enabled(NavigatorBar::Post) || enabled(NavigatorBar::Cancel) || !enabled(NavigatorBar::Edit));
    EXPECT_EQ(fileColumn(path(), "Description").value(0), QStringLiteral("Alpha"));

    // Esc drops the row's edit; the dialog stays.
    type(1, Description, QStringLiteral("Zed"));
    // The cell editor is already closed by type(), so Esc reaches the row. One more Esc would
    // close the dialog, since no edit would be left to drop.
    press(Qt::Key_Escape);
    EXPECT_EQ(state(), DataSetState::Browse);
    EXPECT_EQ(str(cell(1, Description)), "B");
    EXPECT_TRUE(dialog->isVisible());

    // F3 posts.
    type(1, Description, QStringLiteral("Bee"));
    press(Qt::Key_F3);
    EXPECT_EQ(fileColumn(path(), "Description"), (QStringList{"Alpha", "Bee", "C"}));

    // F5 reads the file again: what another writer saved shows, and a row deleted here
    // is saved first rather than lost.
    WriteOption(path(), QStringLiteral("Other"), QStringLiteral("1"), QStringLiteral("Memo"));
    // The row Other was written to the file behind the dialog's back, so it can appear in the grid
    // only if F5 really reads the file again.
    press(Qt::Key_F5);
    EXPECT_EQ(column(Description), (QStringList{"Alpha", "Bee", "C", "Other"}));
    focus(2, Description);
    click(NavigatorBar::Delete);
    // The delete of C is still unsaved at this point. Reading the file first would bring C back,
    // so the save has to come before the reload.
    press(Qt::Key_F5);
    EXPECT_EQ(column(Description), (QStringList{"Alpha", "Bee", "Other"}));
    EXPECT_EQ(fileColumn(path(), "Description"), (QStringList{"Alpha", "Bee", "Other"}));
}
