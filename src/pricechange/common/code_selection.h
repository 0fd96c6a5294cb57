#pragma once

#include <QStringList>

namespace gpc {

// A record selector of Step 1: whether ticked, and the codes it selects (none when it
// selects every record).
struct CodeSelection {
    bool ticked = false;
    QStringList codes;
};

} // namespace gpc
