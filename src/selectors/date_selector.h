#pragma once

#include <QFrame>

class QCheckBox;
class QLabel;

namespace gpc {

class DateEditor;

// An optional date range: a check box that switches the range on and two date editors
// for its first and last day. The editors are enabled only while the box is ticked;
// unticking keeps their dates for the next time. Leaving the first editor (or entering
// the second) fills a missing end date with the start date. With AutoHide on, the frame
// folds down to its check box while the range is off.
//
// The dates are serial day numbers (see date_editor.h); here 0 means "no date".
class TfrDateSelector : public QFrame {
    Q_OBJECT
public:
    // One line (box, editors, "to"), or the box above the two editors as the
    // price-change windows place it.
    enum class Arrangement { OneLine, TwoLines };

    explicit TfrDateSelector(QWidget* parent = nullptr, Arrangement arrangement = Arrangement::OneLine);

    QCheckBox* edSelectDate = nullptr;
    DateEditor* edDateFrom = nullptr;
    QLabel* LblTo = nullptr;
    DateEditor* edDateTo = nullptr;

    Arrangement arrangement() const { return m_arrangement; }
    void setArrangement(Arrangement arrangement);

    // Whether the range is on. Switching it enables or disables the editors (their
    // dates stay) and applies the fold-down rule.
    bool SelectDate() const;
    void setSelectDate(bool value);
    // The first and last day: 0 while the range is off or the editor is empty. Writing
    // switches the range on; 0 empties the editor, any other value stores its whole day.
    double DateFrom() const;
    void setDateFrom(double value);
    double DateTo() const;
    void setDateTo(double value);
    bool AutoHide() const { return FAutoHide; }
    void setAutoHide(bool value);

    // The check box changed.
    void edSelectDateChange();
    // Leaving the start editor or entering the end editor: an empty end date takes the
    // start date. An end date already there stays, even before the start date.
    void edDateFromExit();

private:
    void applyFoldDown(bool autoHide);

    bool FAutoHide = false;
    // The frame's full height, remembered the first time the fold-down rule runs.
    int FOldHeight = 0;
    bool m_folded = false;
    int m_unfoldedMinHeight = 0;
    int m_unfoldedMaxHeight = QWIDGETSIZE_MAX;
    Arrangement m_arrangement = Arrangement::OneLine;
};

} // namespace gpc
