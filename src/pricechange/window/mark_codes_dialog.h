#pragma once

#include "util/marking.h"

#include <QDialog>
#include <QStringList>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace gpc {

// "Mark Codes...": a list of codes pasted or typed, one a line or separated by commas,
// semicolons, spaces or tabs. OK stays disabled until the list holds a code.
class TfmMarkCodes : public QDialog {
    Q_OBJECT
public:
    // `kind` names what the codes are ("item", "company").
    explicit TfmMarkCodes(const QString& kind, QWidget* parent = nullptr);

    QLabel* lbHint;
    QPlainTextEdit* edCodes;
    QPushButton* btnOk;

    // The codes of the list, each once, in the order given.
    QStringList codes() const;
};

// What the window says after marking: how many of the codes were found and marked, and
// the first of those not found (the count of the rest after them).
QString markCodesReport(const CodeListMatch& match, const QString& kind);

} // namespace gpc
