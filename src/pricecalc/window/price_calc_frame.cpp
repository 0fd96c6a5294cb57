/*
 * Runs a price calculator panel that shows a new price as soon as an option changes or the user
 * leaves an amount or formula field. The constructor builds the controls first and connects their
 * signals afterwards. Nearly every signal ends in actCalcPriceExecute(), which greys the result
 * and calls recalculate(). That reads the controls through settings(), takes the amount through
 * the rule functions stage by stage and writes the result back. The controls themselves hold the
 * state, and the number of decimals also decides which other controls can be used.
 */
#include "pricecalc/window/price_calc_frame.h"

#include "platform/widgets/currency_edit.h"
#include "platform/widgets/focus_leave.h"
#include "platform/widgets/radio_group.h"
#include "platform/widgets/user_messages.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <algorithm>

namespace gpc {

namespace {

// Wide enough for an amount in the millions with its separators and parentheses.
int amountEditorWidth(const QWidget* editor)
{
    return editor->fontMetrics().horizontalAdvance(QStringLiteral("(9,999,999.9999)")) + 14;
}

// The radio groups sit close around their items so that the frame fits its window.
void tighten(RadioGroup* group)
{
    group->layout()->setContentsMargins(8, 2, 8, 2);
    group->layout()->setSpacing(2);
}

} // namespace

TfrPriceCalc::TfrPriceCalc(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("frPriceCalc"));
    // The controls must exist before they are connected. Because the signals are connected only
    // afterwards, the starting values set in buildControls() trigger no calculation.
    buildControls();

    actCalcPrice = new QAction(QStringLiteral("actCalcPrice"), this);
    connect(actCalcPrice, &QAction::triggered, this, &TfrPriceCalc::actCalcPriceExecute);

    connect(cxRGMethod, &RadioGroup::itemIndexChanged, this, &TfrPriceCalc::actCalcPriceExecute);
    connect(cxCEInput, &CurrencyEdit::focusChanged, this, &TfrPriceCalc::cxCEInputFocusChanged);
    connect(cxCEInput, &CurrencyEdit::exited, this, &TfrPriceCalc::actCalcPriceExecute);
    auto* formulaFocus = new FocusLeaveWatcher(cxTEFormula);
    connect(formulaFocus, &FocusLeaveWatcher::exited, this, &TfrPriceCalc::actCalcPriceExecute);
    connect(cxTEFormula, &QLineEdit::textChanged, this, &TfrPriceCalc::formulaChanged);
    connect(cxSEDec, &QSpinBox::valueChanged, this, &TfrPriceCalc::actCalcPriceExecute);
    // The operator first, then the new output.
    connect(cxRGOutput, &RadioGroup::itemIndexChanged, this, &TfrPriceCalc::cxRGOutputPropertiesChange);
    // Qt calls the slots of one signal in the order they were connected, so the operator is
    // already right even when the calculation then fails on the formula.
    connect(cxRGOutput, &RadioGroup::itemIndexChanged, this, &TfrPriceCalc::actCalcPriceExecute);
    connect(cb5Cents, &QCheckBox::toggled, this, &TfrPriceCalc::actCalcPriceExecute);
    connect(cxCBEnding, &QComboBox::currentIndexChanged, this, &TfrPriceCalc::actCalcPriceExecute);
}

// The controls are created in their tab order, which the focus chain follows.
void TfrPriceCalc::buildControls()
{
    cxRGMethod = new RadioGroup(QStringLiteral(" &Rounding Method "),
                                {QStringLiteral("&Normal"), QStringLiteral("Round &Up"), QStringLiteral("Round &Down")},
                                1, this);
    cxRGMethod->setObjectName(QStringLiteral("cxRGMethod"));
    cxRGMethod->setItemIndex(0);

    cxCEInput = new CurrencyEdit(this);
    cxCEInput->setObjectName(QStringLiteral("cxCEInput"));
    cxCEInput->setDecimalPlaces(4);
    cxCEInput->setDisplayFormat(DisplayFormat);
    cxCEInput->setEmptyText(QStringLiteral("0.0000"));
    cxCEInput->setValue(0);
    cxLabel1 = new QLabel(QStringLiteral("&Input Value"), this);
    cxLabel1->setObjectName(QStringLiteral("cxLabel1"));
    cxLabel1->setBuddy(cxCEInput);

    // Matches the starting index 0 (Increase) of cxRGOutput. The slot that keeps this label in
    // step is not yet connected while the controls are built.
    lbF = new QLabel(QStringLiteral(" + "), this);
    lbF->setObjectName(QStringLiteral("lbF"));
    QFont operatorFont(QStringLiteral("Courier New"), 12, QFont::Bold);
    operatorFont.setStyleHint(QFont::TypeWriter);
    lbF->setFont(operatorFont);
    lbF->setAlignment(Qt::AlignCenter);

    cxTEFormula = new QLineEdit(this);
    cxTEFormula->setObjectName(QStringLiteral("cxTEFormula"));

    cxCEOutput = new CurrencyEdit(this);
    cxCEOutput->setObjectName(QStringLiteral("cxCEOutput"));
    cxCEOutput->setReadOnly(true);
    cxCEOutput->setTabStop(false);
    cxCEOutput->setNullable(false);
    cxCEOutput->setAutoSelect(false);
    cxCEOutput->setDecimalPlaces(4);
    cxCEOutput->setDisplayFormat(DisplayFormat);
    cxCEOutput->setEmptyText(QStringLiteral("0"));
    cxCEOutput->setValue(0);
    cxLabel2 = new QLabel(QStringLiteral("Output Result"), this);
    cxLabel2->setObjectName(QStringLiteral("cxLabel2"));
    cxLabel2->setBuddy(cxCEOutput);

    cxSEDec = new QSpinBox(this);
    cxSEDec->setObjectName(QStringLiteral("cxSEDec"));
    cxSEDec->setRange(MinPriceDecimals, MaxPriceDecimals);
    cxSEDec->setValue(4);
    cxSEDec->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    cxSEDec->setKeyboardTracking(true); // every change counts at once
    cxLabel3 = new QLabel(QStringLiteral("Round Deci&mal"), this);
    cxLabel3->setObjectName(QStringLiteral("cxLabel3"));
    cxLabel3->setBuddy(cxSEDec);

    cxRGOutput = new RadioGroup(QStringLiteral(" &Output Value "),
                                {QStringLiteral("Incre&ase Value"), QStringLiteral("Reduce &Value"),
                                 QStringLiteral("Fi&xed Value"), QStringLiteral("Inclusiv&e Rate")},
                                4, this);
    cxRGOutput->setObjectName(QStringLiteral("cxRGOutput"));
    cxRGOutput->setItemIndex(0);

    cb5Cents = new QCheckBox(QStringLiteral(" &5 Cents Rounding..."), this);
    cb5Cents->setObjectName(QStringLiteral("cb5Cents"));
    // Unavailable at the starting 4 decimals; recalculate() enables it when the decimals are 2.
    cb5Cents->setEnabled(false);

    cxCBEnding = new QComboBox(this);
    cxCBEnding->setObjectName(QStringLiteral("cxCBEnding"));
    // Each item carries its enum value as data, and settings(), setEnding() and enableEndingsFor()
    // go by that data, so the display order need not follow the enum's numbers.
    for (const PriceEnding ending : AllPriceEndings)
        cxCBEnding->addItem(priceEndingCaption(ending), int(ending));
    cxCBEnding->setCurrentIndex(0);
    enableEndingsFor(cxSEDec->value());
    lbEnding = new QLabel(QStringLiteral("Price Ending"), this);
    lbEnding->setObjectName(QStringLiteral("lbEnding"));
    lbEnding->setBuddy(cxCBEnding);

    fitControlsToFont();
    tighten(cxRGMethod);
    tighten(cxRGOutput);

    // Amounts beside the rounding method: labels, editors, then operator and formula.
    auto* amounts = new QGridLayout;
    amounts->setContentsMargins(0, 0, 0, 0);
    amounts->setHorizontalSpacing(6);
    amounts->setVerticalSpacing(6);
    amounts->addWidget(cxLabel1, 0, 0);
    amounts->addWidget(cxCEInput, 0, 1);
    amounts->addWidget(lbF, 0, 2);
    amounts->addWidget(cxTEFormula, 0, 3);
    amounts->addWidget(cxLabel2, 1, 0);
    amounts->addWidget(cxCEOutput, 1, 1);
    amounts->addWidget(cxLabel3, 2, 0);
    amounts->addWidget(cxSEDec, 2, 1, Qt::AlignLeft);
    // The formula's column takes the spare width, and the empty row 3 takes the spare height,
    // which keeps the three rows together at the top.
    amounts->setColumnStretch(3, 1);
    amounts->setRowStretch(3, 1);

    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    top->addWidget(cxRGMethod);
    top->addLayout(amounts, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 6);
    layout->setSpacing(6);
    layout->addLayout(top);
    layout->addWidget(cxRGOutput);
    // The ending shares the 5-cent box's row: the stand-alone window has no height to spare.
    auto* last = new QHBoxLayout;
    last->setSpacing(6);
    last->addWidget(cb5Cents);
    last->addStretch(1);
    last->addWidget(lbEnding);
    last->addWidget(cxCBEnding);
    layout->addLayout(last);
    layout->addStretch(1);
}

// Measures with the controls' current fonts, so it must run again after a font change. It uses
// both amount editors, the spin box and the formula field, so all four must have been created.
void TfrPriceCalc::fitControlsToFont()
{
    const int amountWidth = amountEditorWidth(cxCEInput);
    cxCEInput->setFixedWidth(amountWidth);
    cxCEOutput->setFixedWidth(amountWidth);
    cxSEDec->setFixedWidth(cxSEDec->fontMetrics().horizontalAdvance(QStringLiteral("00")) + 40);
    cxTEFormula->setMinimumWidth(cxTEFormula->fontMetrics().horizontalAdvance(QStringLiteral("10%+10%")) + 12);
}

void TfrPriceCalc::changeEvent(QEvent* event)
{
    QFrame::changeEvent(event);
    if (event->type() == QEvent::FontChange && cxCEInput)
        fitControlsToFont();
}

// The radio buttons stand in the order of their enum values, so an index converts directly. A
// group without a selection gives -1, which max() turns into the first choice; an ending list
// without a selection gives 0, None.
PriceCalcSettings TfrPriceCalc::settings() const
{
    PriceCalcSettings s;
    s.method = RoundingMethod(std::max(0, cxRGMethod->itemIndex()));
    s.decimals = cxSEDec->value();
    s.formula = cxTEFormula->text();
    s.output = OutputMode(std::max(0, cxRGOutput->itemIndex()));
    s.fiveCentsTicked = cb5Cents->isChecked();
    // Asks for the box's state relative to this frame, so disabling the frame or a window around
    // it does not switch the 5-cent rounding off.
    s.fiveCentsEnabled = cb5Cents->isEnabledTo(this);
    s.ending = PriceEnding(std::max(0, cxCBEnding->currentData().toInt()));
    return s;
}

// Only sets the amount. None of the signals connected in the constructor is tied to the amount's
// value, so the result follows with the next calculation.
void TfrPriceCalc::setInputValue(double value)
{
    cxCEInput->setValue(value);
}

// The spin box limits the number to its range, so 9 becomes 5. A changed value starts a
// calculation through valueChanged; an equal one does not.
void TfrPriceCalc::setDecimals(int decimals)
{
    cxSEDec->setValue(decimals);
}

void TfrPriceCalc::setEnding(PriceEnding ending)
{
    // An ending that is not in the list gives index -1, which clears the selection, and settings()
    // then reads None.
    cxCBEnding->setCurrentIndex(cxCBEnding->findData(int(ending)));
}

// Greys the endings the decimals cannot hold: at 1 decimal .99 is disabled while .90 stays
// available. A selected ending stays selected when it is greyed; ApplyPriceEnding() then leaves
// the price alone, and the ending counts again once the decimals allow it.
void TfrPriceCalc::enableEndingsFor(int decimals)
{
    auto* items = qobject_cast<QStandardItemModel*>(cxCBEnding->model());
    for (int i = 0; items && i < cxCBEnding->count(); ++i)
        items->item(i)->setEnabled(priceEndingFits(PriceEnding(cxCBEnding->itemData(i).toInt()), decimals));
}

void TfrPriceCalc::actCalcPriceExecute()
{
    // A result of an earlier formula does not stand beside an error: the result shows
    // greyed until a calculation succeeds.
    cxCEOutput->setEnabled(false);
    // An exception from recalculate() skips setEnabled(true), so the result stays grey.
    runGuarded([this] {
        recalculate();
        cxCEOutput->setEnabled(true);
    });
}

QString TfrPriceCalc::outputFormat(int decimals)
{
    const QString digits =
        decimals > 0 ? QStringLiteral("0.") + QString(decimals, QLatin1Char('0')) : QStringLiteral("0");
    // Both sections get the same digits, the second one in parentheses for negative amounts: 2
    // decimals give ",0.00;(,0.00)" and 0 decimals give ",0;(,0)".
    return QStringLiteral(",%1;(,%1)").arg(digits);
}

// Follows the stage order of computeNewPrice(), which must stay the same for both to agree. For
// example, 12.34 increased by "10%" is 13.574, rounds normally at 2 decimals to 13.57, moves to
// 13.55 with 5-cent rounding, and with ending .99 becomes 13.99, which is nearer than 12.99.
void TfrPriceCalc::recalculate()
{
    const PriceCalcSettings s = settings();
    // Runs before any control is changed, so a formula that throws leaves the earlier result and
    // its format in place.
    const double formulaResult = applyFormulaStage(s.output, s.formula, cxCEInput->value());
    // The result shows the places it is rounded to.
    cxCEOutput->setDecimalPlaces(s.decimals);
    cxCEOutput->setDisplayFormat(outputFormat(s.decimals));
    cxCEOutput->setValue(applyRoundingStage(s.method, s.decimals, formulaResult));
    // Ends the edit format that cxCEInputFocusChanged() gave the input.
    cxCEInput->setDisplayFormat(DisplayFormat);
    cb5Cents->setEnabled(fiveCentsEnabledFor(cxSEDec->value()));
    // Asks the box again instead of using s.fiveCentsEnabled, which was read before the line above
    // updated the box. After a change from 4 to 2 decimals, s still says disabled.
    if (cb5Cents->isChecked() && cb5Cents->isEnabledTo(this))
        cxCEOutput->setValue(RoundTo5Cents(cxCEOutput->value()));
    enableEndingsFor(s.decimals);
    cxCEOutput->setValue(ApplyPriceEnding(s.ending, s.method, s.decimals, cxCEOutput->value()));
}

void TfrPriceCalc::cxCEInputFocusChanged()
{
    cxCEInput->setDisplayFormat(EditFormat);
    cxCEInput->selectAll();
}

// Reduce and Inclusive share the minus sign but calculate differently: "10%" on 110 gives 99 with
// Reduce and 100 with Inclusive (110 x 100 / 110).
void TfrPriceCalc::cxRGOutputPropertiesChange()
{
    switch (cxRGOutput->itemIndex()) {
    case int(OutputMode::Increase):
        lbF->setText(QStringLiteral(" + "));
        break;
    case int(OutputMode::Reduce):
    case int(OutputMode::Inclusive):
        lbF->setText(QStringLiteral(" - "));
        break;
    case int(OutputMode::Fixed):
        lbF->setText(QStringLiteral(" = "));
        break;
    default:
        break;
    }
}

} // namespace gpc
