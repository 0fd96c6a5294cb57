/*
 * Builds the texts shown around a posting: the question asked before it and the report given after
 * it. The functions work from their arguments alone. Held-back items are named up to 20, with the
 * number of the rest after them, so that list stays short however large the run is.
 */
#include "pricechange/common/posting_messages.h"

#include "pricechange/common/lost_update_check.h"

namespace gpc {

QString postingResultMessage(const QStringList& unsaved, const PostingCounts& c, const QStringList& held)
{
    // All four must be empty or zero: a run that wrote nothing but skipped 3 items still reports
    // its counts.
    if (unsaved.isEmpty() && held.isEmpty() && c.itemsWritten == 0 && c.itemsSkipped == 0)
        return nothingToPostMessage();
    QString head =
        unsaved.isEmpty() ? QStringLiteral("Record Successfully Updated") : changedSinceListingMessage(unsaved);
    if (!held.isEmpty()) {
        // mid() copes with fewer than 20 entries. With 23 held, 20 are shown and the list ends in
        // "and 3 more"; the difference is worked out before append() makes shown longer.
        QStringList shown = held.mid(0, 20);
        if (held.size() > shown.size())
            shown.append(QStringLiteral("and %1 more").arg(held.size() - shown.size()));
        head += QStringLiteral("\n\nHeld back and not saved (%1): %2.")
                    .arg(held.size())
                    .arg(shown.join(QStringLiteral("; ")));
    }
    // The arg() calls bind to this literal alone, not to head, so a percent sign in an item's text
    // cannot take the place of a count.
    return head + QStringLiteral("\n\n%1 item(s) and %2 value(s) written; %3 item(s) and %4 value(s) skipped.")
                      .arg(c.itemsWritten)
                      .arg(c.valuesWritten)
                      .arg(c.itemsSkipped)
                      .arg(c.valuesSkipped);
}

QString nothingToPostMessage()
{
    return QStringLiteral("Nothing to post: the server already holds every marked value.");
}

QString postingQuestion(const QString& company, int items, const std::vector<std::pair<QString, int>>& perField,
                        const QStringList& held)
{
    QString text = QStringLiteral("Post To A/c writes into %1:\n\n")
                       .arg(company.isEmpty() ? QStringLiteral("the company") : company);
    int total = 0;
    for (const auto& [field, count] : perField) {
        if (count == 0)
            continue;
        text += QStringLiteral("%1: %2 value(s)\n").arg(field).arg(count);
        total += count;
    }
    text += QStringLiteral("\n%1 value(s) of %2 item(s) in all.").arg(total).arg(items);
    if (!held.isEmpty()) {
        QStringList shown = held.mid(0, 20);
        if (held.size() > shown.size())
            shown.append(QStringLiteral("and %1 more").arg(held.size() - shown.size()));
        text += QStringLiteral(" The margin guard holds back %1 item(s) with a selling price below its margin: %2.")
                    .arg(held.size())
                    .arg(shown.join(QStringLiteral(", ")));
    }
    return text + QStringLiteral(" Post them?");
}

} // namespace gpc
