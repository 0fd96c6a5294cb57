/*
 * Drives the calculator frame with simulated keys and clicks, then compares the text of its
 * controls, its settings and the recorded error messages with expected values. The fixture sets
 * the locale first, builds the frame in a shown and active window, and puts the old locale back at
 * the end. Typing alone leaves the focus where it is; the Tab key sent afterwards moves it on and
 * so starts the recalculation that the tests look for. Some tests also pass the frame's settings
 * to computeNewPrice, so that the window and the pricing rules cannot drift apart.
 */
#include "platform/widgets/currency_edit.h"
#include "platform/widgets/radio_group.h"
#include "platform/widgets/widget_test_printers.h"
#include "pricecalc/window/price_calc_frame.h"
#include "support/message_recorder.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace gpc;
using gpc::test::MessageRecorder;

namespace {

// The frame in a window of its own, as a host embeds it, with US number notation.
struct PriceCalcFrameFixture : ::testing::Test {
    // A default-constructed QLocale takes the default locale of that moment. As a member it is
    // built before SetUp runs, so it holds the locale that TearDown has to put back.
    QLocale previousLocale;
    MessageRecorder messages;
    // Owns the frame as its child widget, so the frame pointer below is never deleted by hand. It
    // is declared after the recorder and therefore destroyed before it.
    QWidget window;
    TfrPriceCalc* frame = nullptr;

    void SetUp() override
    {
        // Must come before the frame is built, so that whatever the frame formats while it is
        // built already has US notation.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        auto* layout = new QVBoxLayout(&window);
        frame = new TfrPriceCalc(&window);
        layout->addWidget(frame);
        window.show();
        // Qt gives the keyboard focus only to widgets of the active window. Without this and the
        // event pass after it, the focus changes the tests depend on might not happen.
        QApplication::setActiveWindow(&window);
        QApplication::processEvents();
    }
    void TearDown() override { QLocale::setDefault(previousLocale); }

    // Types into a control as the user does: focus by the tab key, whole text replaced.
    void type(QWidget* control, const QString& text)
    {
        control->setFocus(Qt::TabFocusReason);
        // Selects the text explicitly because setFocus does nothing when the control already has
        // the focus, and the old text would then not be replaced.
        if (auto* line = qobject_cast<QLineEdit*>(control))
            line->selectAll();
        if (auto* spin = qobject_cast<QSpinBox*>(control))
            spin->selectAll();
        // Delete clears the selected text even when the new text is empty, as no further key is
        // sent then. The cases with formula "" depend on this.
        QTest::keyClick(control, Qt::Key_Delete);
        QTest::keyClicks(control, text);
    }
    // Sends Tab to the control. The loss of focus that follows is what makes the frame take the
    // value and recalculate.
    void leave(QWidget* control) { QTest::keyClick(control, Qt::Key_Tab); }
    void enter(QWidget* control, const QString& text)
    {
        type(control, text);
        leave(control);
    }
    // Returns the text as displayed, so expected values need group separators and, for negative
    // results, parentheses: "(5.0000)" stands for -5 at four decimals.
    QString output() const { return frame->cxCEOutput->text(); }
};

} // namespace

TEST_F(PriceCalcFrameFixture, StartsWithTheDesignedControlsAndState)
{
    const RadioGroup* method = frame->cxRGMethod;
    EXPECT_EQ(method->title(), QStringLiteral(" &Rounding Method "));
    // The captions are joined so that one comparison covers both their wording and their order.
    // The ampersands are part of the text and mark the Alt shortcuts.
    EXPECT_EQ(method->button(0)->text() + "|" + method->button(1)->text() + "|" + method->button(2)->text(),
              QStringLiteral("&Normal|Round &Up|Round &Down"));
    const RadioGroup* mode = frame->cxRGOutput;
    EXPECT_EQ(mode->title(), QStringLiteral(" &Output Value "));
    EXPECT_EQ(mode->button(0)->text() + "|" + mode->button(1)->text() + "|" + mode->button(2)->text() + "|" +
                  mode->button(3)->text(),
              QStringLiteral("Incre&ase Value|Reduce &Value|Fi&xed Value|Inclusiv&e Rate"));
    EXPECT_EQ(frame->cxLabel1->text(), QStringLiteral("&Input Value"));
    EXPECT_EQ(frame->cxLabel2->text(), QStringLiteral("Output Result"));
    EXPECT_EQ(frame->cxLabel3->text(), QStringLiteral("Round Deci&mal"));
    EXPECT_EQ(frame->cb5Cents->text(), QStringLiteral(" &5 Cents Rounding..."));
    EXPECT_TRUE(frame->lbF->font().bold());
    EXPECT_EQ(frame->lbF->font().pointSize(), 12);

    EXPECT_EQ(method->itemIndex(), 0);
    EXPECT_EQ(frame->cxCEInput->value(), 0.0);
    EXPECT_EQ(frame->cxCEInput->text(), QStringLiteral("0.0000"));
    EXPECT_EQ(output(), QStringLiteral("0.0000"));
    EXPECT_EQ(frame->cxSEDec->value(), 4);
    EXPECT_EQ(frame->cxSEDec->minimum(), 0);
    EXPECT_EQ(frame->cxSEDec->maximum(), 5);
    EXPECT_TRUE(frame->cxTEFormula->text().isEmpty());
    EXPECT_EQ(mode->itemIndex(), 0);
    EXPECT_EQ(frame->lbF->text(), QStringLiteral(" + "));
    EXPECT_FALSE(frame->cb5Cents->isChecked());
    EXPECT_FALSE(frame->cb5Cents->isEnabled());
    EXPECT_TRUE(frame->cxCEOutput->isReadOnly());

    // Tab order; the output is no tab stop and the 5-cent box is disabled.
    method->button(0)->setFocus(Qt::TabFocusReason);
    // Each Tab goes to the widget that has the focus at that moment, so the list records the real
    // chain. It ends at button 0 of the output group because that is the chosen item.
    QList<QWidget*> order;
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order.append(QApplication::focusWidget());
    }
    EXPECT_EQ(order, (QList<QWidget*>{frame->cxCEInput, frame->cxTEFormula, frame->cxSEDec, mode->button(0)}));
    // A radio group is one stop, at its chosen item.
    QTest::mouseClick(method->button(2), Qt::LeftButton);
    QTest::keyClick(method->button(2), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), frame->cxCEInput);
}

TEST_F(PriceCalcFrameFixture, LeavingTheFormulaRecalculatesTypingAloneDoesNot)
{
    QSignalSpy formula(frame, &TfrPriceCalc::formulaChanged);
    enter(frame->cxCEInput, QStringLiteral("100"));
    EXPECT_EQ(output(), QStringLiteral("100.0000")); // leaving the input recalculates
    enter(frame->cxSEDec, QStringLiteral("2"));
    type(frame->cxTEFormula, QStringLiteral("10%"));
    EXPECT_EQ(output(), QStringLiteral("100.00")); // the result shows the places it is rounded to
    // An assertion that stops the test, since last() on an empty list is not allowed. Typing may
    // emit the signal several times; only the last one has to carry the whole formula.
    ASSERT_FALSE(formula.isEmpty());
    EXPECT_EQ(formula.last().at(0).toString(), QStringLiteral("10%"));
    leave(frame->cxTEFormula);
    EXPECT_EQ(output(), QStringLiteral("110.00"));
    // Leaving again without a change recalculates as well.
    frame->cxCEOutput->setValue(0);
    // The output was set to zero just before, so a new 110.00 proves that the calculation ran
    // again. The old text would have looked the same.
    type(frame->cxTEFormula, QStringLiteral("10%"));
    leave(frame->cxTEFormula);
    EXPECT_EQ(output(), QStringLiteral("110.00"));
    EXPECT_TRUE(messages.errors.isEmpty());
}

TEST_F(PriceCalcFrameFixture, ChoosingTheOutputModeRecalculatesAndSetsTheOperator)
{
    enter(frame->cxCEInput, QStringLiteral("100"));
    enter(frame->cxSEDec, QStringLiteral("2"));
    enter(frame->cxTEFormula, QStringLiteral("10%"));
    // One click on an output mode and what must be visible after it. A null error means that no
    // message may appear.
    struct Step {
        int mode;
        const char* op;
        const char* output;
        const char* error;
    };
    // The order matters, because each step starts from what the previous one left. The failing
    // step in Fixed mode must still show the 90.91 of the step before it, and the last step shows
    // that the output recovers.
    const Step steps[] = {
        {1, " - ", "90.00", nullptr},
        {3, " - ", "90.91", nullptr},                                     // 100 x 100 / 110 at two decimals
        {2, " = ", "90.91", "'10%' is not a valid floating point value"}, // the output stays, greyed
        {0, " + ", "110.00", nullptr},
    };
    for (const Step& s : steps) {
        // Cleared in each round, so that a message from the failing step is not counted against
        // the next one.
        messages.clear();
        QTest::mouseClick(frame->cxRGOutput->button(s.mode), Qt::LeftButton);
        EXPECT_EQ(frame->lbF->text(), QString::fromLatin1(s.op)) << s.mode;
        EXPECT_EQ(output(), QString::fromLatin1(s.output)) << s.mode;
        EXPECT_EQ(messages.errors, s.error ? QStringList{QString::fromLatin1(s.error)} : QStringList()) << s.mode;
    }
}

TEST_F(PriceCalcFrameFixture, OutputFollowsEverySettingAsANewPriceWould)
{
    struct Case {
        const char* input;
        int mode;
        const char* formula;
        const char* decimals;
        int method;
        const char* expected;
    };
    // The rows share one frame, and a mode is clicked while the previous row's formula is still in
    // place. The Fixed row therefore follows a row with an empty formula; after "10%" the click
    // itself would raise an error and break the final check that none was recorded.
    const Case cases[] = {
        {"100", 0, "10%", "2", 0, "110.00"},
        {"5", 1, "10", "4", 0, "(5.0000)"}, // negative results in parentheses
        {"12345.1234", 0, "5 5", "4", 0, "12,355.1234"},
        {"1.2", 0, "", "0", 1, "2"},
        {"99.99", 3, "", "0", 2, "99"}, // no formula: every mode keeps the amount
        {"7", 2, "25", "4", 0, "25.0000"},
        {"-2.345", 0, "", "2", 0, "(2.35)"},
        {"1234567.1", 0, "1000", "4", 0, "1,235,567.1000"},
    };
    for (const Case& c : cases) {
        enter(frame->cxSEDec, QString::fromLatin1(c.decimals));
        QTest::mouseClick(frame->cxRGMethod->button(c.method), Qt::LeftButton);
        QTest::mouseClick(frame->cxRGOutput->button(c.mode), Qt::LeftButton);
        enter(frame->cxCEInput, QString::fromLatin1(c.input));
        enter(frame->cxTEFormula, QString::fromLatin1(c.formula));
        EXPECT_EQ(output(), QString::fromLatin1(c.expected)) << c.input << " " << c.formula;

        const PriceCalcSettings s = frame->settings();
        // The numbers of the enumerators have to match the positions of the radio buttons, here
        // and in the next line.
        EXPECT_EQ(int(s.output), c.mode);
        EXPECT_EQ(int(s.method), c.method);
        EXPECT_EQ(s.formula, QString::fromLatin1(c.formula));
        EXPECT_EQ(s.decimals, QString::fromLatin1(c.decimals).toInt());
        // Compares the doubles exactly, without a tolerance. Both sides start from the value the
        // input control holds, not from the typed text.
        EXPECT_EQ(computeNewPrice(s, frame->cxCEInput->value()), frame->cxCEOutput->value()) << c.input;
    }
    EXPECT_TRUE(messages.errors.isEmpty());
}

TEST_F(PriceCalcFrameFixture, FiveCentBoxWorksOnlyAtTwoDecimals)
{
    frame->setDecimals(2); // recalculates as the user's change does
    EXPECT_TRUE(frame->cb5Cents->isEnabled());
    // Aims at the left end, where the tick box is. The default click goes to the centre, which in
    // a wide check box can lie outside the part that reacts.
    QTest::mouseClick(frame->cb5Cents, Qt::LeftButton, {}, QPoint(8, frame->cb5Cents->height() / 2));
    ASSERT_TRUE(frame->cb5Cents->isChecked());
    enter(frame->cxCEInput, QStringLiteral("1.23"));
    EXPECT_EQ(output(), QStringLiteral("1.25"));
    EXPECT_TRUE(frame->settings().fiveCentsTicked && frame->settings().fiveCentsEnabled);
    enter(frame->cxCEInput, QStringLiteral("-1.23"));
    EXPECT_EQ(output(), QStringLiteral("(1.25)"));

    enter(frame->cxCEInput, QStringLiteral("1.234"));
    EXPECT_EQ(output(), QStringLiteral("1.25")); // 1.23 after rounding
    // At three decimals the box is disabled but stays ticked. That is why the settings carry two
    // flags, and why the 5-cent rounding needs both of them: 1.234 stays 1.234.
    enter(frame->cxSEDec, QStringLiteral("3"));
    EXPECT_FALSE(frame->cb5Cents->isEnabled());
    EXPECT_TRUE(frame->cb5Cents->isChecked());
    EXPECT_EQ(output(), QStringLiteral("1.234"));
    const PriceCalcSettings s = frame->settings();
    EXPECT_TRUE(s.fiveCentsTicked);
    EXPECT_FALSE(s.fiveCentsEnabled);
    EXPECT_EQ(computeNewPrice(s, 1.23), 1.23);

    // A host that disables the whole frame does not change what the settings say.
    frame->setDecimals(2);
    frame->setEnabled(false);
    // In Qt a child of a disabled widget reports itself as disabled too. A setting read from
    // isEnabled() alone would turn false here, although the decimals are still 2.
    EXPECT_TRUE(frame->settings().fiveCentsEnabled);
}

TEST_F(PriceCalcFrameFixture, PriceEndingComesLastAndOnlyWhereTheDecimalsHoldIt)
{
    QComboBox* ending = frame->cxCBEnding;
    EXPECT_EQ(frame->lbEnding->text(), QStringLiteral("Price Ending"));
    EXPECT_EQ(frame->lbEnding->buddy(), ending);
    QStringList captions;
    for (int i = 0; i < ending->count(); ++i)
        captions.append(ending->itemText(i));
    EXPECT_EQ(captions.join(u'|'), QStringLiteral("None|.99|.95|.90|multiple of 0.05|multiple of 0.10|"
                                                  "multiple of 0.50|multiple of 1|multiple of 5|multiple of 10"));
    EXPECT_EQ(ending->currentText(), QStringLiteral("None"));
    EXPECT_EQ(frame->settings().ending, PriceEnding::None);

    frame->setDecimals(2);
    enter(frame->cxCEInput, QStringLiteral("12.34"));
    // With Normal rounding 12.34 is 0.35 from 11.99 and 0.65 from 12.99, so the lower one wins.
    // Round Up then takes 12.99, and a negative input moves away from zero in the same way.
    ending->setCurrentIndex(ending->findText(QStringLiteral(".99"))); // as a choice from the list
    EXPECT_EQ(output(), QStringLiteral("11.99"));
    QTest::mouseClick(frame->cxRGMethod->button(1), Qt::LeftButton);
    EXPECT_EQ(output(), QStringLiteral("12.99"));
    enter(frame->cxCEInput, QStringLiteral("-12.34"));
    EXPECT_EQ(output(), QStringLiteral("(12.99)"));

    // After the 5-cent rounding: 1.23 -> 1.25 -> 1.30.
    QTest::mouseClick(frame->cxRGMethod->button(0), Qt::LeftButton);
    QTest::mouseClick(frame->cb5Cents, Qt::LeftButton, {}, QPoint(8, frame->cb5Cents->height() / 2));
    // The result tells the order of the stages apart. 1.25 lies midway between 1.20 and 1.30 and
    // goes up; with the ending first, 1.23 would become 1.20 and stay there.
    frame->setEnding(PriceEnding::Step010);
    enter(frame->cxCEInput, QStringLiteral("1.23"));
    EXPECT_EQ(output(), QStringLiteral("1.30"));

    // One decimal cannot hold .99: the item is disabled, stays chosen, and is not applied.
    frame->setEnding(PriceEnding::Cents99);
    enter(frame->cxSEDec, QStringLiteral("1"));
    // The enabled state of a single entry is reached through the item model that a combo box uses
    // by default. With another model the cast gives null, so the test stops before using it.
    auto* items = qobject_cast<QStandardItemModel*>(ending->model());
    ASSERT_NE(items, nullptr);
    EXPECT_FALSE(items->item(ending->findText(QStringLiteral(".99")))->isEnabled());
    EXPECT_TRUE(items->item(ending->findText(QStringLiteral(".90")))->isEnabled());
    EXPECT_EQ(ending->currentText(), QStringLiteral(".99"));
    EXPECT_EQ(output(), QStringLiteral("1.2"));
    EXPECT_EQ(computeNewPrice(frame->settings(), 1.23), 1.2);
    enter(frame->cxSEDec, QStringLiteral("2"));
    EXPECT_TRUE(items->item(ending->findText(QStringLiteral(".99")))->isEnabled());
    // The ending was kept while it could not be applied, so two decimals bring it back without a
    // new choice. The 5-cent box is still ticked: 1.23 becomes 1.25, whose nearest .99 price is
    // 0.99.
    EXPECT_EQ(output(), QStringLiteral("0.99"));
    EXPECT_EQ(computeNewPrice(frame->settings(), 1.23), 0.99);
}

TEST_F(PriceCalcFrameFixture, FormulaErrorIsShownAndTheOutputKeptGreyed)
{
    enter(frame->cxCEInput, QStringLiteral("12345.1234"));
    EXPECT_EQ(output(), QStringLiteral("12,345.1234"));
    EXPECT_TRUE(frame->cxCEOutput->isEnabled());
    enter(frame->cxTEFormula, QStringLiteral("10 %"));
    EXPECT_EQ(messages.errors, QStringList{"Formula formatting error"});
    EXPECT_EQ(output(), QStringLiteral("12,345.1234"));
    EXPECT_FALSE(frame->cxCEOutput->isEnabled()) << "the last good result is not current: greyed";

    // Failing at the input's exit, the input keeps the format its focus change gave it.
    frame->cxCEInput->setFocus(Qt::TabFocusReason);
    // The formula is still wrong, so leaving the input fails once more and adds a second message.
    leave(frame->cxCEInput);
    EXPECT_EQ(messages.errors.size(), 2);
    EXPECT_EQ(frame->cxCEInput->text(), QStringLiteral("12345.1234"));

    // A successful run also gives the input its grouped format back. 12345.1234 × 110 / 100 is
    // 13579.63574, shown as 13,579.6357.
    enter(frame->cxTEFormula, QStringLiteral("10%"));
    EXPECT_EQ(frame->cxCEInput->text(), QStringLiteral("12,345.1234"));
    EXPECT_EQ(output(), QStringLiteral("13,579.6357"));
    EXPECT_TRUE(frame->cxCEOutput->isEnabled());
    EXPECT_EQ(messages.errors.size(), 2);
}

TEST_F(PriceCalcFrameFixture, InputShowsItsPlainFormAcrossTheFocusChange)
{
    frame->setInputValue(12345.1234);
    EXPECT_EQ(frame->cxCEInput->text(), QStringLiteral("12,345.1234"));
    QString shownOnLeaving;
    // Reads the text inside the signal, as the recalculation has already restored the grouped
    // format by the time leave() returns.
    QObject::connect(frame->cxCEInput, &CurrencyEdit::focusChanged, frame, [&](bool in) {
        if (!in)
            shownOnLeaving = frame->cxCEInput->text();
    });
    frame->cxCEInput->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(frame->cxCEInput->text(), QStringLiteral("12345.1234"));
    EXPECT_EQ(frame->cxCEInput->selectedText(), QStringLiteral("12345.1234"));
    leave(frame->cxCEInput);
    EXPECT_EQ(shownOnLeaving, QStringLiteral("12345.1234")); // the focus change, before the recalculation
    EXPECT_EQ(frame->cxCEInput->text(), QStringLiteral("12,345.1234"));
    EXPECT_EQ(frame->cxCEInput->displayFormat(), TfrPriceCalc::DisplayFormat);
}

TEST_F(PriceCalcFrameFixture, EachSettingRecalculatesOnItsOwn)
{
    enter(frame->cxCEInput, QStringLiteral("1.25"));
    EXPECT_EQ(output(), QStringLiteral("1.2500"));
    enter(frame->cxSEDec, QStringLiteral("1"));
    EXPECT_EQ(output(), QStringLiteral("1.3"));
    // Round Down comes between Normal and Round Up because both of those turn 1.25 into 1.3.
    // Clicked one after the other, they would not show whether the second click had any effect.
    QTest::mouseClick(frame->cxRGMethod->button(2), Qt::LeftButton);
    EXPECT_EQ(output(), QStringLiteral("1.2"));
    QTest::mouseClick(frame->cxRGMethod->button(1), Qt::LeftButton);
    EXPECT_EQ(output(), QStringLiteral("1.3"));
    // The zero would remain if the action did nothing.
    frame->cxCEOutput->setValue(0);
    frame->actCalcPrice->trigger();
    EXPECT_EQ(output(), QStringLiteral("1.3"));
}
