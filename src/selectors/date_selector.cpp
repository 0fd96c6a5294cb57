/*
 * Keeps an optional date range that a host reads and writes as day numbers, with 0 for no date.
 * The check box alone records whether the range is on; a click or a setter ends in
 * setSelectDate(), which enables the editors and then folds or unfolds the frame. Writing either
 * date switches the range on, so a host that wants dates preset but off must call
 * setSelectDate(false) last.
 */
#include "selectors/date_selector.h"

#include "platform/widgets/date_editor.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <cmath>

namespace gpc {

namespace {

double rangeDate(const DateEditor* editor)
{
    const double serial = editor->serialDate();
    return serial == NullDateSerial ? 0.0 : serial;
}

void writeRangeDate(DateEditor* editor, double value)
{
    if (value == 0)
        editor->clear();
    else
        editor->setSerialDate(std::trunc(value));
}

} // namespace

TfrDateSelector::TfrDateSelector(QWidget* parent, Arrangement arrangement) : QFrame(parent)
{
    setObjectName(QStringLiteral("frDateSelector"));
    edSelectDate = new QCheckBox(QStringLiteral("Date"), this);
    edSelectDate->setObjectName(QStringLiteral("edSelectDate"));
    edDateFrom = new DateEditor(this);
    edDateFrom->setObjectName(QStringLiteral("edDateFrom"));
    LblTo = new QLabel(QStringLiteral("to"), this);
    LblTo->setObjectName(QStringLiteral("LblTo"));
    LblTo->setAlignment(Qt::AlignCenter);
    edDateTo = new DateEditor(this);
    edDateTo->setObjectName(QStringLiteral("edDateTo"));
    for (DateEditor* e : {edDateFrom, edDateTo}) {
        e->setFixedWidth(120);
        e->setEnabled(false);
    }
    setTabOrder(edSelectDate, edDateFrom);
    setTabOrder(edDateFrom, edDateTo);
    setArrangement(arrangement);

    connect(edSelectDate, &QCheckBox::toggled, this, &TfrDateSelector::edSelectDateChange);
    connect(edDateFrom, &DateEditor::exited, this, &TfrDateSelector::edDateFromExit);
    // Moving from the first editor to the second can raise both signals; the second call then
    // finds the end date already filled.
    connect(edDateTo, &DateEditor::entered, this, &TfrDateSelector::edDateFromExit);
}

void TfrDateSelector::setArrangement(Arrangement arrangement)
{
    m_arrangement = arrangement;
    // Qt refuses a second layout on a widget, so the old one must go first. The controls are
    // children of the frame and survive it.
    delete layout();
    if (arrangement == Arrangement::OneLine) {
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        line->addWidget(edSelectDate);
        line->addWidget(edDateFrom);
        line->addWidget(LblTo);
        line->addWidget(edDateTo);
        line->addStretch(1);
    } else {
        auto* grid = new QGridLayout(this);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setHorizontalSpacing(6);
        grid->setVerticalSpacing(4);
        grid->addWidget(edSelectDate, 0, 0, 1, 3);
        grid->addWidget(edDateFrom, 1, 0);
        grid->addWidget(LblTo, 1, 1);
        grid->addWidget(edDateTo, 1, 2);
        grid->setColumnStretch(3, 1);
    }
}

bool TfrDateSelector::SelectDate() const
{
    return edSelectDate->isChecked();
}

void TfrDateSelector::setSelectDate(bool value)
{
    // A real change emits toggled, which enters this method once more with the same value;
    // setChecked then changes nothing, so the nesting ends there.
    edSelectDate->setChecked(value);
    edDateFrom->setEnabled(value);
    edDateTo->setEnabled(value);
    applyFoldDown(FAutoHide);
}

double TfrDateSelector::DateFrom() const
{
    return SelectDate() ? rangeDate(edDateFrom) : 0.0;
}

void TfrDateSelector::setDateFrom(double value)
{
    setSelectDate(true);
    writeRangeDate(edDateFrom, value);
}

double TfrDateSelector::DateTo() const
{
    return SelectDate() ? rangeDate(edDateTo) : 0.0;
}

void TfrDateSelector::setDateTo(double value)
{
    setSelectDate(true);
    writeRangeDate(edDateTo, value);
}

void TfrDateSelector::setAutoHide(bool value)
{
    applyFoldDown(value);
}

void TfrDateSelector::edSelectDateChange()
{
    setSelectDate(edSelectDate->isChecked());
}

void TfrDateSelector::edDateFromExit()
{
    // A start of 45000 with an empty end becomes the one-day range 45000 to 45000.
    if (DateTo() == 0)
        setDateTo(DateFrom());
}

// The height is taken before the controls are shown or hidden, because hiding them shrinks the
// size hint.
void TfrDateSelector::applyFoldDown(bool autoHide)
{
    FAutoHide = autoHide;
    // Before any layout has sized the frame its height means nothing yet; its size
    // hint with every control shown is the full height then.
    const int fullHeight = testAttribute(Qt::WA_Resized) ? height() : sizeHint().height();
    const bool showRange = !FAutoHide || SelectDate();
    LblTo->setVisible(showRange);
    edDateFrom->setVisible(showRange);
    edDateTo->setVisible(showRange);
    // 0 means not remembered yet; later runs keep the first value, so a folded height cannot
    // replace it.
    if (FOldHeight == 0)
        FOldHeight = fullHeight;
    if (FAutoHide && !SelectDate()) {
        // The limits are saved only on the step into the fold. A repeated call would save the
        // fixed height set below as the limits to restore.
        if (!m_folded) {
            m_unfoldedMinHeight = minimumHeight();
            m_unfoldedMaxHeight = maximumHeight();
            m_folded = true;
        }
        setFixedHeight(edSelectDate->sizeHint().height());
    } else if (m_folded) {
        // Only a folded frame changes its height back; an unfolded one keeps the
        // height its host's layout gives it.
        m_folded = false;
        // The limits go back before the resize, which would otherwise be held to the folded
        // height.
        setMinimumHeight(m_unfoldedMinHeight);
        setMaximumHeight(m_unfoldedMaxHeight);
        resize(width(), FOldHeight);
    }
}

} // namespace gpc
