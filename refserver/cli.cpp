#include "refserver/cli.h"

#include "platform/dataset/datapacket.h"
#include "refserver/backend.h"
#include "refserver/companywriter.h"
#include "refserver/demogenerator.h"

#include <QElapsedTimer>
#include <QFileInfo>

namespace gpc::refserver {

namespace {

const char* const kUsage =
    "Usage:\n"
    "  corlex-server init [--demo] [--items N] [--seed S] [--legacy-profile] [--company NAME]\n"
    "                     [--remark TEXT] [--user CODE] [--logged-out] [--force] PATH\n"
    "      Creates a company database at PATH (it must not exist unless --force).\n"
    "      --demo fills it with demo data: N items (default 1000) from seed S (default 1);\n"
    "      the same seed gives the same data. --legacy-profile keeps the profile in the\n"
    "      older PROFILE table instead of SY_PROFILE. The user (default ADMIN) starts\n"
    "      logged in unless --logged-out.\n"
    "  corlex-server sql PATH STATEMENT\n"
    "      Runs one read-only statement through DBManager.Execute and prints the result\n"
    "      as CSV (RFC 4180, header row, CR LF line ends, null as an empty field).\n"
    "  corlex-server login PATH USER\n"
    "  corlex-server logout PATH\n"
    "      Logs a user in or out of the company (BizApp.IsLogin follows).\n";

class UsageError : public AppError {
public:
    using AppError::AppError;
};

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
        return dt.toString(dt.time().msec() ? QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")
                                            : QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    }
    case FieldType::Blob:
        return QString::fromLatin1(v.toBytes().toHex());
    default:
        return v.toString();
    }
}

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
    auto value = [&](int& i) {
        if (i + 1 >= args.size())
            throw UsageError(QStringLiteral("%1 needs a value").arg(args[i]));
        return args[++i];
    };
    auto number = [&](int& i, qint64 low) {
        const QString option = args[i];
        bool ok = false;
        const qint64 n = value(i).toLongLong(&ok);
        if (!ok || n < low)
            throw UsageError(QStringLiteral("%1 needs a whole number of at least %2").arg(option).arg(low));
        return n;
    };
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--demo"))
            init.demo = true;
        else if (a == QLatin1String("--items"))
            init.demoOptions.items = int(std::min<qint64>(number(i, 0), 10'000'000));
        else if (a == QLatin1String("--seed"))
            init.demoOptions.seed = quint64(number(i, 0));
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

int runInit(const QStringList& args, QTextStream& out)
{
    InitArgs init = parseInit(args);
    if (init.demo) {
        init.company.profile.remark = init.company.profile.remark.isEmpty()
                                          ? QStringLiteral("Demo data, seed %1").arg(init.demoOptions.seed)
                                          : init.company.profile.remark;
        init.company.profile.address1 = QStringLiteral("12 Jalan Demo");
        init.company.profile.city = QStringLiteral("Kuala Lumpur");
        init.company.profile.country = QStringLiteral("Malaysia");
        init.company.profile.financialYearStart = QDate(2024, 1, 1);
    }
    if (QFileInfo::exists(init.path)) {
        if (!init.force)
            throw AppError(QStringLiteral("%1 already exists; use --force to replace it").arg(init.path));
        removeCompanyFiles(init.path);
    }
    QElapsedTimer timer;
    timer.start();
    CompanyWriter writer(init.path, init.company);
    if (init.demo)
        fillDemoCompany(writer, init.demoOptions);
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
    const Variant app(createBizApp(args[0]));
    const Variant packet = app.get(QStringLiteral("DBManager")).call(QStringLiteral("Execute"), {Variant(args[1])});
    DataSet result;
    loadFromPacket(result, packet.toBytes());

    QStringList header;
    for (const FieldDef& def : result.fieldDefs())
        header.append(csvField(def.name, false));
    QString text = header.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    for (result.first(); !result.eof(); result.next()) {
        QStringList fields;
        for (int c = 0; c < result.fieldCount(); ++c) {
            const Field* f = result.field(c);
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
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

int runCli(const QStringList& args, QTextStream& out, QTextStream& err)
{
    out.setEncoding(QStringConverter::Utf8);
    err.setEncoding(QStringConverter::Utf8);
    if (args.isEmpty() || args[0] == QLatin1String("help") || args[0] == QLatin1String("--help") ||
        args[0] == QLatin1String("-h")) {
        (args.isEmpty() ? err : out) << kUsage;
        return args.isEmpty() ? 2 : 0;
    }
    const QString command = args[0];
    const QStringList rest = args.mid(1);
    try {
        if (command == QLatin1String("init"))
            return runInit(rest, out);
        if (command == QLatin1String("sql"))
            return runSql(rest, out);
        if (command == QLatin1String("login")) {
            if (rest.size() != 2)
                throw UsageError(QStringLiteral("login takes PATH and USER"));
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
    } catch (const AppError& e) {
        err << "corlex-server: " << e.message() << "\n";
        return 1;
    }
}

} // namespace gpc::refserver
