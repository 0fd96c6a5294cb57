/*
 * Asks for a pasted list of codes and words the result of marking them. The dialog holds raw text
 * and splits it when codes() is called; matching against rows happens outside it, and
 * markCodesReport turns the resulting match into a message.
 */
#include "pricechange/window/mark_codes_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace gpc {

namespace {

// The not-found codes a report names; a list pasted from elsewhere may miss thousands.
constexpr int kNamedNotFound = 30;

QString count(qsizetype n)
{
    // Groups digits in the way of the user's system, so large counts stay readable.
    return QLocale::system().toString(qlonglong(n));
}

} // namespace

TfmMarkCodes::TfmMarkCodes(const QString& kind, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmMarkCodes"));
    setWindowTitle(QStringLiteral("Mark Codes"));
    lbHint = new QLabel(QStringLiteral("Paste or type the %1 codes to mark, one a line or separated by commas, "
                                       "semicolons or spaces. Their rows are marked and every other row is cleared.")
                            .arg(kind),
                        this);
    lbHint->setObjectName(QStringLiteral("lbHint"));
    lbHint->setWordWrap(true);
    edCodes = new QPlainTextEdit(this);
    edCodes->setObjectName(QStringLiteral("edCodes"));
    // Tab moves on to the buttons instead of typing a tab character into the list.
    edCodes->setTabChangesFocus(true);
    edCodes->setMinimumSize(edCodes->fontMetrics().horizontalAdvance(QLatin1Char('M')) * 30,
                            edCodes->fontMetrics().lineSpacing() * 12);
    lbHint->setBuddy(edCodes);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    btnOk = buttons->button(QDialogButtonBox::Ok);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setText(QStringLiteral("&Mark"));
    // The editor starts empty and textChanged has not fired yet, so the button must be disabled by
    // hand.
    btnOk->setEnabled(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Anything but separators is a code: the list is split only when it is taken.
    connect(edCodes, &QPlainTextEdit::textChanged, this, [this] {
        // Matches one character that is no separator: ", ;" keeps the button disabled, ", A1"
        // enables it.
        static const QRegularExpression code(QStringLiteral("[^\\s,;]"));
        btnOk->setEnabled(edCodes->toPlainText().contains(code));
    });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lbHint);
    layout->addWidget(edCodes, 1);
    layout->addWidget(buttons);
}

QStringList TfmMarkCodes::codes() const
{
    return splitCodeList(edCodes->toPlainText());
}

QString markCodesReport(const CodeListMatch& match, const QString& kind)
{
    // The total is what the match holds, found plus not found, not a count of the typed text.
    const qsizetype given = match.found.size() + match.notFound.size();
    QString text = QStringLiteral("%1 of %2 %3 codes found and marked; every other row is cleared.")
                       .arg(count(match.found.size()), count(given), kind);
    if (match.notFound.isEmpty())
        return text;
    text += QStringLiteral("\n\nNot found (%1): ").arg(count(match.notFound.size()));
    text += match.notFound.mid(0, kNamedNotFound).join(QStringLiteral(", "));
    // With 45 codes not found, the first 30 are named and "and 15 more" follows; with exactly 30
    // nothing is added.
    if (match.notFound.size() > kNamedNotFound)
        text += QStringLiteral(" and %1 more").arg(count(match.notFound.size() - kNamedNotFound));
    return text;
}

} // namespace gpc
