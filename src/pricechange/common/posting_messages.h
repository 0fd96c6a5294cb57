#pragma once

#include "pricechange/common/posting_driver.h"

#include <QStringList>
#include <utility>
#include <vector>

namespace gpc {

struct PriceField;

// What "Post To A/c" would write now: the marked items, and per field the number of
// values, in table order, and the notes.
struct PostingPreview {
    int items = 0;
    std::vector<std::pair<const PriceField*, int>> fields;
    int notes = 0;
    QStringList held; // items the margin guard would hold back
};

// The message at the end of a posting: "Record Successfully Updated" (or the items left
// unsaved because they were changed since the listing), then the counts.
// held: items (or price rows) held back for a reason of their own ("CODE: reason").
QString postingResultMessage(const QStringList& unsaved, const PostingCounts& counts,
                             const QStringList& held = QStringList());

// What "Post To A/c" says when no marked value differs from what was listed: it posts
// nothing.
QString nothingToPostMessage();

// The question before a posting: the company, then each field with the number of values
// it would write (fields with none left out), then the totals.
// held: the items the margin guard would hold back (named after the totals).
QString postingQuestion(const QString& company, int items, const std::vector<std::pair<QString, int>>& perField,
                        const QStringList& held = QStringList());

} // namespace gpc
