/*
 * Reads facts about the computer from uname, /etc/os-release, sysconf, statvfs and the resolver,
 * and turns them into display text. The functions that take a label only hand that text to it, so
 * the label must not be null. For memory and the volume serial, reading is separate from
 * formatting, and the formatters work on plain numbers. A fact that cannot be read ends as a
 * fallback or empty text, not as an error.
 */
#include "app/system_facts.h"

#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QRegularExpression>

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace gpc {

namespace {

QString distributionName()
{
    QFile f(QStringLiteral("/etc/os-release"));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("PRETTY_NAME=")) {
            // 12 is the length of "PRETTY_NAME=". Trimming comes first so that trailing blanks
            // cannot hide the closing quote, and the size test below keeps a lone quote from
            // counting as both ends.
            QString v = QString::fromUtf8(line.mid(12)).trimmed();
            if (v.size() >= 2 && v.startsWith(QLatin1Char('"')) && v.endsWith(QLatin1Char('"')))
                v = v.mid(1, v.size() - 2);
            return v;
        }
    }
    return QString();
}

} // namespace

QString osVersionText()
{
    struct utsname u {};
    if (uname(&u) != 0)
        return QStringLiteral("Linux 0.0");
    // "6.1.0-18-amd64": major, minor and the third number as the build.
    static const QRegularExpression re(QStringLiteral("^(\\d+)\\.(\\d+)(?:\\.(\\d+))?"));
    const auto m = re.match(QString::fromLatin1(u.release));
    // A group that did not match converts to 0, so a release of "6.1-custom" gives 6, 1 and build
    // 0.
    const int major = m.captured(1).toInt();
    const int minor = m.captured(2).toInt();
    const int build = m.captured(3).toInt();
    const QString name = QString::fromLatin1(u.sysname);
    const QString pack = distributionName();
    if (pack.isEmpty())
        return QStringLiteral("%1 %2.%3 (Build %4)").arg(name).arg(major).arg(minor).arg(build);
    return QStringLiteral("%1 %2.%3 (Build %4: %5)").arg(name).arg(major).arg(minor).arg(build).arg(pack);
}

void GetOSVersionText(QLabel* label)
{
    label->setText(osVersionText());
}

QString formatKilobytes(std::uint64_t kilobytes)
{
    QString digits = QString::number(kilobytes);
    QChar separator = QLocale().groupSeparator().isEmpty() ? QLatin1Char(',') : QLocale().groupSeparator().at(0);
    // Goes from the right, so an insertion never shifts a position still to come: 16384256 becomes
    // 16384,256 at 5, then 16,384,256 at 2.
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, separator);
    // "#,###" shows nothing for zero.
    return (kilobytes == 0 ? QString() : digits) + QStringLiteral(" KB");
}

QString physicalMemoryText()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    // sysconf gives -1 on failure, which ends as 0 here. Both factors are widened first, so the
    // product is computed in 64 bits.
    const std::uint64_t bytes = pages > 0 && pageSize > 0 ? std::uint64_t(pages) * std::uint64_t(pageSize) : 0;
    return formatKilobytes(bytes >> 10);
}

void GetPhysicalMemoryText(QLabel* label)
{
    label->setText(physicalMemoryText());
}

QString formatVolumeSerial(std::uint32_t serial)
{
    // Padding keeps the leading zeros of each half: 0x000F0001 gives 000F-0001.
    auto hex4 = [](std::uint32_t v) { return QString::number(v, 16).toUpper().rightJustified(4, QLatin1Char('0')); };
    return QStringLiteral("Serial No : ") + hex4(serial >> 16) + QLatin1Char('-') + hex4(serial & 0xFFFF);
}

QString volumeSerialText(const QString& rootPath)
{
    struct statvfs st {};
    std::uint32_t serial = 0;
    if (statvfs(QFile::encodeName(rootPath).constData(), &st) == 0)
        serial = std::uint32_t(st.f_fsid & 0xFFFFFFFFu);
    return formatVolumeSerial(serial);
}

void GetVolumeSerialText(const QString& rootPath, QLabel* label)
{
    label->setText(volumeSerialText(rootPath));
}

QString GetLocalIPAddress()
{
    char host[256] = {};
    // One byte is held back so that the zeroed buffer stays terminated even when the name is cut.
    if (gethostname(host, sizeof host - 1) != 0)
        return QString();
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* result = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &result) != 0 || !result)
        return QString();
    QString address;
    for (addrinfo* a = result; a; a = a->ai_next) {
        if (a->ai_family == AF_INET) {
            char text[INET_ADDRSTRLEN] = {};
            const auto* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
            if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text))
                address = QString::fromLatin1(text);
            // The first IPv4 entry decides, even when its conversion fails and the address stays
            // empty; the list is still freed below.
            break;
        }
    }
    freeaddrinfo(result);
    return address;
}

} // namespace gpc
