#pragma once

#include <QString>

class QWidget;

namespace gpc {

// The program's file dialogs. They list a folder without opening any file in it: no icon
// or type is taken from a file's contents. Opening and closing a file of the company in
// this process would drop the locks SQLite holds on it (POSIX locks belong to the
// process), and another program could then take itself for its last user and delete its
// write-ahead log. Empty when the user cancels.
QString chooseFileToSave(QWidget* parent, const QString& caption, const QString& suggested, const QString& filter);
QString chooseFileToRead(QWidget* parent, const QString& caption, const QString& folder, const QString& filter);

} // namespace gpc
