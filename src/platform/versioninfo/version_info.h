#pragma once

#include <QMap>
#include <QString>

namespace gpc {

// Version information embedded in a program file at build time: a block of entries such
// as "StringFileInfo\040904E4\FileVersion" (see gpc_embed_version_info in CMake).

// All entries of the file's block; empty when the file has none or cannot be read.
QMap<QString, QString> ReadVersionInfo(const QString& fileName);

// The four numbers of the entry FileVersion ("2.0.1.45"); all 0 when there is none.
// Returns whether the file has version information.
bool GetFileVersionNumbers(const QString& fileName, int& major, int& minor, int& release, int& build);

// "Version %d.%d.%d (%d)": the file version 2.0.1.45 gives Version 2.0.1 (45).
QString GetVersionString(const QString& fileName);

// One entry of the US-English block, or empty; an empty file name means this program.
QString GetVersionInfoValue(const QString& name, const QString& fileName = QString());

// The version of this build ("5.0.0.1"): the project version of the top CMakeLists.txt,
// the same one embedded in the program files. Every program's --version prints it.
QString projectVersion();

} // namespace gpc
