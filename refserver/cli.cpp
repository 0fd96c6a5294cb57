/*
 * Carries out the corlex-server commands: runCli picks one, passes on the remaining arguments and
 * turns exceptions into exit codes. For init, parseInit fills an InitArgs, CompanyWriter builds
 * the company under a temporary path, and RemoveOnInterrupt deletes that file if a signal arrives
 * before the end. The sql command takes the same route as a client, through BizApp and DBManager,
 * then unpacks the data packet and prints it as CSV. The login and logout commands call their
 * functions directly, without a BizApp.
 */
#include "refserver/cli.h"

#include "platform/dataset/datapacket.h"
#include "platform/versioninfo/version_info.h"
#include "refserver/backend.h"
#include "refserver/companywriter.h"
#include "refserver/demogenerator.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <limits>
#include <unistd.h>

namespace gpc::refserver {

namespace {

// The help, in the form help2man reads for the manual page: synopsis, commands, options.
const char* const kUsage =
    "Usage: corlex-server init [OPTION]... PATH\n"
    "  or:  corlex-server sql PATH STATEMENT\n"
    "  or:  corlex-server login PATH USER\n"
    "  or:  corlex-server logout PATH\n"
    "\n"
    "The reference accounting server: it implements \"Corlex.BizApp\" over an SQLite company\n"
    "database. Point corlex-price-change or corlex-price at one with CORLEX_BIZAPP=sqlite:PATH.\n"
    "\n"
    "Commands:\n"
    "  init PATH           creates a company database at PATH (it must not exist unless\n"
    "                      --force); the company takes the name PATH only when it is complete\n"
    "  sql PATH STATEMENT  runs one read-only statement through DBManager.Execute and prints\n"
    "                      the result as CSV (RFC 4180, header row, CR LF line ends, null as\n"
    "                      an empty field)\n"
    "  login PATH USER     logs USER in (BizApp.IsLogin follows)\n"
    "  logout PATH         logs the current user out\n"
    "\n"
    "Options of init:\n"
    "  --demo              fill the company with demo data\n"
    "  --items N           N demo items (default 1000, at most 10000000)\n"
    "  --seed S            the demo data's seed (default 1); the same seed gives the same data\n"
    "  --legacy-profile    keep the profile in the older PROFILE table instead of SY_PROFILE\n"
    "  --company NAME      the company's name\n"
    "  --remark TEXT       the company's remark\n"
    "  --user CODE         the user (default ADMIN)\n"
    "  --logged-out        the user starts logged out instead of logged in\n"
    "  --force             replace an existing PATH\n"
    "\n"
    "Options:\n"
    "  --help              show this help and exit\n"
    "  --version           show the version and exit\n";

// Gives the CSV text of a value before quoting. It expects a value that is not null; runSql deals
// with nulls before calling it.
QString valueText(const Field& field)
{
    const Value& v = field.value();
    switch (field.dataType()) {
    case FieldType::Fixed:
        return v.toDecimal(field.size()).toString();
    case FieldType::Float:
        return formatDouble(v.toDouble());
    case FieldType::Boolean:
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case FieldType::Date:
        return v.toDate().toString(Qt::ISODate);
    case FieldType::DateTime: {
        const QDateTime dt = v.toDateTime();
        // Milliseconds appear only when they are not zero: 2024-01-01T09:30:00, but
        // 2024-01-01T09:30:00.250.
        return dt.toString(dt.time().msec() ? QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")
                                            : QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    }
    case FieldType::Blob:
        // Two hex digits for each byte, so the bytes 10 and 255 become 0aff.
        return QString::fromLatin1(v.toBytes().toHex());
    default:
        return v.toString();
    }
}

// What parseInit read from the command line. The demoOptions are used only when demo is set;
// without it, --items and --seed are still checked but change nothing.
struct InitArgs {
    QString path;
    bool demo = false;
    bool force = false;
    DemoOptions demoOptions;
    CompanyOptions company;
};

InitArgs parseInit(const QStringList& args)
{
    InitArgs init;
    // Takes the argument after the option and moves the loop's own index onto it, so the loop does
    // not read it again. With "--items 50 x.db", i goes from 0 to 1 here and the loop goes on at
    // x.db. The value is taken as it stands, even if it begins with dashes.
    auto value = [&](int& i) {
        if (i + 1 >= args.size())
            throw UsageError(QStringLiteral("%1 needs a value").arg(args[i]));
        return args[++i];
    };
    auto number = [&](int& i, quint64 high) {
        // Kept before value() moves i, so that the messages name the option and not its value.
        const QString option = args[i];
        const QString text = value(i);
        bool ok = false;
        const quint64 n = text.toULongLong(&ok);
        // The digits are checked apart from the conversion to tell two errors apart. "-5" and
        // "1e3" are not whole numbers; "99999999999999999999" is one, but overflows 64 bits, so ok
        // is false and the message gives the limit instead.
        const bool digits =
            !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
        if (!digits)
            throw UsageError(QStringLiteral("%1 needs a whole number of at least 0, not '%2'").arg(option, text));
        if (!ok || n > high)
            throw UsageError(QStringLiteral("%1 can be at most %2, not %3").arg(option).arg(high).arg(text));
        return n;
    };
    // Options and PATH may come in any order, and a repeated option that takes a value keeps the
    // last one. A word without two leading dashes is the PATH, and a second one is refused.
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--demo"))
            init.demo = true;
        else if (a == QLatin1String("--items"))
            init.demoOptions.items = int(number(i, kMaxDemoItems));
        else if (a == QLatin1String("--seed"))
            init.demoOptions.seed = number(i, std::numeric_limits<quint64>::max());
        else if (a == QLatin1String("--legacy-profile"))
            init.company.legacyProfile = true;
        else if (a == QLatin1String("--company"))
            init.company.profile.companyName = value(i);
        else if (a == QLatin1String("--remark"))
            init.company.profile.remark = value(i);
        else if (a == QLatin1String("--user"))
            init.company.user.code = value(i);
        else if (a == QLatin1String("--logged-out"))
            init.company.loggedIn = false;
        else if (a == QLatin1String("--force"))
            init.force = true;
        else if (a.startsWith(QLatin1String("--")))
            throw UsageError(QStringLiteral("unknown option %1").arg(a));
        else if (init.path.isEmpty())
            init.path = a;
        else
            throw UsageError(QStringLiteral("init takes one PATH"));
    }
    if (init.path.isEmpty())
        throw UsageError(QStringLiteral("init needs the PATH of the company database"));
    return init;
}

// Removes the company being written when init is interrupted (Ctrl-C, kill, a closed
// terminal), then lets the signal end the program as it would have.
class RemoveOnInterrupt {
public:
    // From here the signals reach handle, which removes nothing until arm has stored the names.
    // The former actions are kept for the destructor to put back.
    RemoveOnInterrupt()
    {
        struct sigaction action = {};
        action.sa_handler = &RemoveOnInterrupt::handle;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < std::size(kSignals); ++i)
            sigaction(kSignals[i], &action, &m_previous[i]);
    }
    ~RemoveOnInterrupt()
    {
        // Disarmed first, so that a signal arriving while the actions are being restored no longer
        // removes files.
        s_armed = 0;
        for (std::size_t i = 0; i < std::size(kSignals); ++i)
            sigaction(kSignals[i], &m_previous[i], nullptr);
    }
    // A copy's destructor would disarm the handler while the original still relies on it.
    RemoveOnInterrupt(const RemoveOnInterrupt&) = delete;
    RemoveOnInterrupt& operator=(const RemoveOnInterrupt&) = delete;

    // The file to remove, with the journal files SQLite may keep beside it.
    void arm(const QString& path)
    {
        // Stays off while the names are being copied, so that the handler does not act on a
        // half-written one.
        s_armed = 0;
        const char* suffixes[] = {"", "-journal", "-wal", "-shm"};
        for (std::size_t i = 0; i < std::size(suffixes); ++i) {
            // The names are encoded and joined now because a signal handler must not allocate
            // memory.
            const QByteArray name = QFile::encodeName(path) + suffixes[i];
            // One byte is needed for the closing zero: a name of 4095 bytes fits, one of 4096 does
            // not.
            if (std::size_t(name.size()) >= sizeof s_files[i])
                return; // too long to keep: the file would then stay behind
            std::memcpy(s_files[i], name.constData(), std::size_t(name.size()) + 1);
        }
        s_armed = 1;
    }

private:
    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

    // Runs inside a signal, so it may use only calls that are allowed there, such as unlink,
    // signal and raise. A file that does not exist just makes its unlink fail, which is ignored.
    static void handle(int signal)
    {
        if (s_armed) {
            for (const char* file : s_files)
                ::unlink(file);
        }
        // The signal is blocked while its handler runs, so the raised one waits until this returns
        // and then takes the default action. The parent thus sees a death by signal and not a
        // normal exit.
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }

    // Static because a handler is given only the signal number. The state is therefore shared, and
    // only one RemoveOnInterrupt may be in use at a time.
    static inline volatile std::sig_atomic_t s_armed = 0;
    // One buffer for each suffix in arm; the two counts must stay equal.
    static inline char s_files[4][4096] = {};
    struct sigaction m_previous[std::size(kSignals)];
};

int runInit(const QStringList& args, QTextStream& out)
{
    InitArgs init = parseInit(args);
    // Done after parsing, so it does not matter whether --demo comes before or after --remark. A
    // remark given by the user is kept.
    if (init.demo) {
        init.company.profile.remark = init.company.profile.remark.isEmpty()
                                          ? QStringLiteral("Demo data, seed %1").arg(init.demoOptions.seed)
                                          : init.company.profile.remark;
        init.company.profile.address1 = QStringLiteral("12 Jalan Demo");
        init.company.profile.city = QStringLiteral("Kuala Lumpur");
        init.company.profile.country = QStringLiteral("Malaysia");
        init.company.profile.financialYearStart = QDate(2024, 1, 1);
    }
    // Refused before a writer exists, so nothing has been created when this fails.
    if (QFileInfo::exists(init.path) && !init.force)
        throw AppError(QStringLiteral("%1 already exists; use --force to replace it").arg(init.path));
    // The old company stays as it is until the new one is complete.
    init.company.replace = init.force;
    QElapsedTimer timer;
    timer.start();
    // Declared before the writer and so destroyed after it: the handler stays armed until the
    // writer is gone. It can be armed only once the writer exists, because the writer chooses the
    // temporary path.
    RemoveOnInterrupt interrupt;
    CompanyWriter writer(init.path, init.company);
    interrupt.arm(writer.temporaryPath());
    if (init.demo)
        fillDemoCompany(writer, init.demoOptions);
    // Must follow the filling: this is the step that puts the finished company at PATH.
    writer.commit();
    out << QStringLiteral("Created %1 (%2 items) in %3 ms\n")
               .arg(init.path)
               .arg(init.demo ? init.demoOptions.items : 0)
               .arg(timer.elapsed());
    return 0;
}

int runSql(const QStringList& args, QTextStream& out)
{
    if (args.size() != 2)
        throw UsageError(QStringLiteral("sql takes PATH and one STATEMENT"));
    // The company must have a user logged in, as for any client; otherwise Execute raises an error
    // and the command ends with code 1.
    const Variant app(createBizApp(args[0]));
    const Variant packet = app.get(QStringLiteral("DBManager")).call(QStringLiteral("Execute"), {Variant(args[1])});
    DataSet result;
    loadFromPacket(result, packet.toBytes());

    QStringList header;
    for (const FieldDef& def : result.fieldDefs())
        header.append(csvField(def.name, false));
    // The whole text is collected before any of it is written, so an error while reading the rows
    // leaves no partial CSV in the output. A result without rows gives the header line alone.
    QString text = header.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    for (result.first(); !result.eof(); result.next()) {
        QStringList fields;
        for (int c = 0; c < result.fieldCount(); ++c) {
            const Field* f = result.field(c);
            // Null becomes nothing at all and empty text becomes a pair of quotes: a row of null,
            // empty text and x prints as ,"",x.
            fields.append(f->isNull() ? QString() : csvField(valueText(*f), false));
        }
        text += fields.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    }
    out << text;
    return 0;
}

} // namespace

QString csvField(const QString& text, bool isNull)
{
    if (isNull)
        return QString();
    static const QString special = QStringLiteral(",\"\r\n");
    // Empty text starts as quoted, which is what sets it apart from a null.
    bool quote = text.isEmpty();
    for (const QChar c : text) {
        if (special.contains(c)) {
            quote = true;
            break;
        }
    }
    if (!quote)
        return text;
    QString escaped = text;
    // Quotes inside are doubled before the outer ones are added: 5" pipe becomes "5"" pipe".
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

int runCli(const QStringList& args, QTextStream& out, QTextStream& err)
{
    out.setEncoding(QStringConverter::Utf8);
    err.setEncoding(QStringConverter::Utf8);
    // Help that was asked for goes to out with code 0. A call without arguments is bad usage, so
    // the same text goes to err with code 2.
    if (args.isEmpty() || args[0] == QLatin1String("help") || args[0] == QLatin1String("--help") ||
        args[0] == QLatin1String("-h")) {
        (args.isEmpty() ? err : out) << kUsage;
        return args.isEmpty() ? 2 : 0;
    }
    if (args[0] == QLatin1String("--version")) {
        out << "corlex-server " << projectVersion() << '\n';
        return 0;
    }
    const QString command = args[0];
    const QStringList rest = args.mid(1);
    // The commands report failure by throwing, and the exit code is chosen below: 2 with the help
    // text for bad usage, 1 for other exceptions.
    try {
        if (command == QLatin1String("init"))
            return runInit(rest, out);
        if (command == QLatin1String("sql"))
            return runSql(rest, out);
        if (command == QLatin1String("login")) {
            if (rest.size() != 2)
                throw UsageError(QStringLiteral("login takes PATH and USER"));
            // The confirmation is printed only after this returns; a failed login throws past it.
            loginUser(rest[0], rest[1]);
            out << QStringLiteral("%1 is logged in to %2\n").arg(rest[1], rest[0]);
            return 0;
        }
        if (command == QLatin1String("logout")) {
            if (rest.size() != 1)
                throw UsageError(QStringLiteral("logout takes PATH"));
            logoutUser(rest[0]);
            out << QStringLiteral("Logged out of %1\n").arg(rest[0]);
            return 0;
        }
        throw UsageError(QStringLiteral("unknown command %1").arg(command));
    } catch (const UsageError& e) {
        err << "corlex-server: " << e.message() << "\n\n" << kUsage;
        return 2;
    } catch (const std::exception& e) {
        // Trimmed so that a reason made only of blanks counts as empty and gets the fallback
        // below.
        QString message = QString::fromUtf8(e.what()).trimmed();
        // A failure without a reason still says what failed.
        if (message.isEmpty())
            message = QStringLiteral("%1 failed without giving a reason").arg(command);
        err << "corlex-server: " << message << "\n";
        return 1;
    }
}

} // namespace gpc::refserver
