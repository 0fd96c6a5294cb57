#pragma once

#include "platform/dataset/field.h"

#include <QString>
#include <QStringList>

namespace gpc {

// The posting's guard against lost updates. A listing keeps what it read (the _O columns,
// the listed note); before an item's document is written, every value the posting would
// write is compared with what the server holds now. A value that is neither what was
// listed nor already what is about to be written was changed by someone else since the
// listing: the item is left unsaved and reported, so that no change is overwritten unseen.

// Whether the server's current value of a field shows a change since the listing.
// listed: the workspace column holding the listed value; toWrite: what the posting would
// write. Values compare as the listed column holds them: numbers at its decimal places
// (a blank number as 0, as the listing read it), dates by their day, text with a blank
// equal to empty text.
bool changedSinceListing(const Field& listed, const Value& current, const Value& toWrite);
// The same for a listed value taken from the column earlier (the column's current row
// may be another one now).
bool changedSinceListing(const Field& column, const Value& listed, const Value& current, const Value& toWrite);

// Whether two values are the same as the listed column holds them (see above).
bool sameAsListed(const Field& listed, const Value& a, const Value& b);

// The message that ends a posting which left these items unsaved; it names at most
// maxShown of them.
QString changedSinceListingMessage(const QStringList& codes, int maxShown = 20);

} // namespace gpc
