#pragma once

#include "server/variant.h"

#include <QByteArray>
#include <QString>

namespace gpc {

// A dataset of a calculated report ("cdsMain", "cdsUOM", ...) as its binary data packet:
// the same rows and columns as its XML text, without writing and reading the XML of some
// hundred thousand rows.
QByteArray reportDataSetPacket(const Variant& report, const QString& name);

} // namespace gpc
