#pragma once

#include <QIcon>
#include <QPixmap>

namespace gpc {

// The program's icon: a price tag, drawn so that no image files are needed.
QPixmap applicationPixmap(int size);
QIcon applicationIcon();

} // namespace gpc
