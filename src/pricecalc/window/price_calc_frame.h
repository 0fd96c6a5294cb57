#pragma once

#include "pricecalc/rules/price_rules.h"

#include <QFrame>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace gpc {

class CurrencyEdit;
class RadioGroup;

// The price calculator's settings and a trial of them on one input value. Embedded in
// the price-change windows (where its settings drive every change run) and filling the
// stand-alone calculator window.
//
// Hosts read the settings through settings(), put their start values in with
// setInputValue()/setDecimals(), and may watch the formula through formulaChanged()
// (or cxTEFormula's own textChanged). The frame's own events keep working beside them.
class TfrPriceCalc : public QFrame {
    Q_OBJECT
public:
    explicit TfrPriceCalc(QWidget* parent = nullptr);

    // Display patterns of the input: with group separators, and while it is being
    // entered or left.
    static inline const QString DisplayFormat = QStringLiteral(",0.0000;(,0.0000)");
    static inline const QString EditFormat = QStringLiteral("0.0000;(0.0000)");
    // The result's display format at a number of decimals (",0.00;(,0.00)" at 2).
    static QString outputFormat(int decimals);

    // Controls, in tab order.
    RadioGroup* cxRGMethod = nullptr;
    QLabel* cxLabel1 = nullptr;
    CurrencyEdit* cxCEInput = nullptr;
    QLabel* lbF = nullptr;
    QLineEdit* cxTEFormula = nullptr;
    QLabel* cxLabel2 = nullptr;
    CurrencyEdit* cxCEOutput = nullptr;
    QLabel* cxLabel3 = nullptr;
    QSpinBox* cxSEDec = nullptr;
    RadioGroup* cxRGOutput = nullptr;
    QCheckBox* cb5Cents = nullptr;
    QLabel* lbEnding = nullptr;
    // The price ending, one item per PriceEnding in AllPriceEndings' order; the items
    // that the decimals cannot hold are disabled (and not applied while chosen).
    QComboBox* cxCBEnding = nullptr;
    // Runs the recalculation; no control or shortcut is bound to it.
    QAction* actCalcPrice = nullptr;

    // The settings as the controls hold them now (for the new price of an amount).
    PriceCalcSettings settings() const;
    void setInputValue(double value);
    // Changing the decimals recalculates, as the user's change would.
    void setDecimals(int decimals);
    // Choosing an ending recalculates, as the user's choice would.
    void setEnding(PriceEnding ending);

    // The recalculation: formula and rounding stages on the input into the output, the
    // input's display pattern back, the 5-cent box's enabling, its rounding, then the
    // price ending. An error is shown in the standard error box and leaves the output
    // as it was.
    void actCalcPriceExecute();
    // The input gaining or losing the focus: no group separators, whole text selected.
    void cxCEInputFocusChanged();
    // The operator shown between the input and the formula follows the output mode.
    void cxRGOutputPropertiesChange();

signals:
    // The formula's text changed (typing alone does not recalculate).
    void formulaChanged(const QString& text);

protected:
    void changeEvent(QEvent* event) override;

private:
    void buildControls();
    // Editor widths follow the font: amounts in the millions, a short formula.
    void fitControlsToFont();
    void recalculate();
    // Only the endings the decimals can hold can be chosen.
    void enableEndingsFor(int decimals);
};

} // namespace gpc
