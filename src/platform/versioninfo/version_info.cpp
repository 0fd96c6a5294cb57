/*
 * Finds a block of name=value lines between two marker byte strings in a program file and answers
 * version questions from it. ReadVersionInfo does the searching and parsing, and the other
 * functions that take a file name build on its map. Nothing is cached, so each call reads the file
 * again. A file that cannot be opened and one without a complete block both give an empty map.
 */
#include "platform/versioninfo/version_info.h"

#include <QCoreApplication>
#include <QFile>

namespace gpc {

namespace {

const QString kBlock = QStringLiteral("StringFileInfo\\040904E4\\");

// Built at run time so that the reader's own code never holds the marker it looks for.
QByteArray marker(const char* tail)
{
    return QByteArray("\x01GPC-VERSION-") + tail;
}

} // namespace

QMap<QString, QString> ReadVersionInfo(const QString& fileName)
{
    QMap<QString, QString> entries;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    const qint64 size = file.size();
    const uchar* mapped = size > 0 ? file.map(0, size) : nullptr;
    // Mapped bytes are used without a copy and are valid only while file stays open; body is a
    // copy. An empty or unmappable file is read with readAll.
    const QByteArray bytes =
        mapped ? QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), size) : file.readAll();
    const QByteArray begin = marker("BEGIN\x01");
    const QByteArray end = marker("END\x01");
    const qsizetype start = bytes.indexOf(begin);
    if (start < 0)
        return entries;
    const qsizetype stop = bytes.indexOf(end, start);
    if (stop < 0)
        return entries;
    const QByteArray body = bytes.mid(start + begin.size(), stop - start - begin.size());
    for (const QByteArray& line : body.split('\n')) {
        const qsizetype eq = line.indexOf('=');
        // The first = splits the line, so a value may contain = itself. A line with nothing before
        // the = is skipped, and a repeated name keeps its last value.
        if (eq > 0)
            entries.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
    }
    return entries;
}

bool GetFileVersionNumbers(const QString& fileName, int& major, int& minor, int& release, int& build)
{
    major = minor = release = build = 0;
    const QMap<QString, QString> entries = ReadVersionInfo(fileName);
    if (entries.isEmpty())
        return false;
    const auto it = entries.constFind(kBlock + QStringLiteral("FileVersion"));
    if (it == entries.constEnd())
        return true;
    const QString text = *it;
    // Before the first dot, between the first and second, between the second and third
    // (or the rest), and after the third.
    const qsizetype d1 = text.indexOf(QLatin1Char('.'));
    const qsizetype d2 = d1 < 0 ? -1 : text.indexOf(QLatin1Char('.'), d1 + 1);
    const qsizetype d3 = d2 < 0 ? -1 : text.indexOf(QLatin1Char('.'), d2 + 1);
    major = (d1 < 0 ? text : text.left(d1)).trimmed().toInt();
    if (d1 >= 0)
        minor = text.mid(d1 + 1, d2 < 0 ? -1 : d2 - d1 - 1).trimmed().toInt();
    if (d2 >= 0)
        release = text.mid(d2 + 1, d3 < 0 ? -1 : d3 - d2 - 1).trimmed().toInt();
    if (d3 >= 0)
        build = text.mid(d3 + 1).trimmed().toInt();
    return true;
}

QString GetVersionString(const QString& fileName)
{
    int major = 0, minor = 0, release = 0, build = 0;
    // The result is not needed: a file without version information gives Version 0.0.0 (0).
    GetFileVersionNumbers(fileName, major, minor, release, build);
    return QStringLiteral("Version %1.%2.%3 (%4)").arg(major).arg(minor).arg(release).arg(build);
}

QString projectVersion()
{
    return QStringLiteral(GPC_PROJECT_VERSION);
}

QString GetVersionInfoValue(const QString& name, const QString& fileName)
{
    const QString file = fileName.isEmpty() ? QCoreApplication::applicationFilePath() : fileName;
    return ReadVersionInfo(file).value(kBlock + name);
}

} // namespace gpc
