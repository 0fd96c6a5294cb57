/*
 * Checks the automation layer: conversions of Variant values, calls and property access by name,
 * and the creation of objects from a class string. A small Counter object is the target of the
 * calls, and its running count shows which object a call reached. Failures are expected as
 * AutomationError, in many places with the exact message. The creation test is one fixed sequence,
 * because each step builds on the environment, configuration file and registrations left by the
 * steps before it.
 */
#include "server/dispatch.h"
#include "server/ole.h"
#include "server/variant.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace gpc;

TEST(Variant, ConvertsAsTheCallersUseIt)
{
    EXPECT_EQ(Variant(QStringLiteral("ACME")).toString(), QStringLiteral("ACME"));
    EXPECT_EQ(Variant(12.5).toString(), QStringLiteral("12.5"));
    // The second argument is the number of decimal places: 1250000000 with 8 places is
    // 12.50000000, and the text drops the trailing zeros.
    EXPECT_EQ(Variant(Decimal(1250000000, 8)).toString(), QStringLiteral("12.5"));
    EXPECT_EQ(Variant(std::int64_t(42)).toString(), QStringLiteral("42"));
    EXPECT_EQ(Variant().toString(), QString()); // empty reads as empty text
    EXPECT_EQ(Variant(QStringLiteral(" 2.5 ")).toDouble(), 2.5);
    EXPECT_EQ(Variant(Decimal(15, 1)).toDouble(), 1.5);
    EXPECT_TRUE(Variant(QStringLiteral("true")).toBool());
    EXPECT_FALSE(Variant(std::int64_t(0)).toBool());
    EXPECT_EQ(Variant(QStringLiteral("17")).toInt64(), 17);
    EXPECT_EQ(Variant(QByteArray("ab")).toBytes(), QByteArray("ab"));
    // Text turns into bytes as UTF-8, so this single letter gives two bytes.
    EXPECT_EQ(Variant(QStringLiteral("é")).toBytes(), QByteArray("\xc3\xa9"));

    struct Bad {
        Variant value;
        std::function<void(const Variant&)> convert;
        const char* message;
    };
    // Null is not the same as the default-constructed Variant: that one reads as empty text above,
    // while null refuses the conversion.
    const Bad bad[] = {
        {Variant::null(), [](const Variant& v) { v.toString(); },
         "Could not convert variant of type (Null) into type (String)"},
        {Variant(QStringLiteral("abc")), [](const Variant& v) { v.toDouble(); },
         "Could not convert variant of type (String) into type (Double)"},
        {Variant(QStringLiteral("maybe")), [](const Variant& v) { v.toBool(); },
         "Could not convert variant of type (String) into type (Boolean)"},
        {Variant(QStringLiteral("soon")), [](const Variant& v) { v.toDateTime(); },
         "Could not convert variant of type (String) into type (Date)"},
        {Variant(1.5), [](const Variant& v) { v.toObject(); },
         "Could not convert variant of type (Double) into type (Dispatch)"},
        {Variant(QStringLiteral("x")), [](const Variant& v) { v.toList(); },
         "Could not convert variant of type (String) into type (Array)"},
    };
    for (const Bad& b : bad) {
        try {
            b.convert(b.value);
            // ADD_FAILURE does not return, so the remaining conversions are still tried after one
            // that wrongly succeeds.
            ADD_FAILURE() << "converted: " << b.message;
        } catch (const AutomationError& e) {
            EXPECT_EQ(e.message(), QString::fromLatin1(b.message));
        }
    }
}

TEST(Variant, DatesTravelAsSerialDayNumbers)
{
    const Variant d = Variant::fromDate(QDate(2024, 12, 13));
    EXPECT_EQ(d.type(), Variant::Type::Date);
    // Day 0 is 30 December 1899, so 1 January 2024 is 45292, and 13 December, 347 days later, is
    // 45639.
    EXPECT_EQ(d.toDateSerial(), 45639.0);
    EXPECT_EQ(d.toDateTime().date(), QDate(2024, 12, 13));
    EXPECT_EQ(Variant::fromDate(-700000.0).toDateSerial(), -700000.0); // the empty-editor date
    EXPECT_TRUE(Variant::fromDate(QDate()).isNull());
    const QDateTime noon(QDate(1899, 12, 31), QTime(12, 0), Qt::UTC);
    EXPECT_EQ(dateTimeToSerial(noon), 1.5);
    EXPECT_EQ(serialToDateTime(1.5), noon);
    // For negative serials the whole part picks the day and the fraction still runs forward from
    // midnight: -1 is 29 December and .25 is 06:00. Plain subtraction would give 18:00 on 28
    // December.
    EXPECT_EQ(serialToDateTime(-1.25), QDateTime(QDate(1899, 12, 29), QTime(6, 0), Qt::UTC));
    // A plain date comes back as a date with time, at midnight, so the round trip keeps the day
    // but not the kind of value.
    EXPECT_TRUE(Variant::fromValue(Value(QDate(2024, 1, 2))).toValue() ==
                Value(QDateTime(QDate(2024, 1, 2), QTime(0, 0))));
    EXPECT_TRUE(Variant::fromValue(Value()).isNull());
    EXPECT_TRUE(Variant::fromValue(Value(Decimal(1, 8))).toValue() == Value(Decimal(1, 8)));
}

namespace {

// Keeps its count between calls, which lets the tests tell objects apart. The handlers capture
// this, so the object has to stay at its address; the tests create it with make_shared. Count is
// registered without a setter and is therefore read-only, unlike Label.
class Counter : public AutomationObject {
public:
    int count = 0;
    QString label;
    Counter() : AutomationObject(QStringLiteral("Counter"))
    {
        addProperty(QStringLiteral("Count"), [this](const VariantList&) { return Variant(count); });
        addProperty(
            QStringLiteral("Label"), [this](const VariantList&) { return Variant(label); },
            [this](const Variant& v, const VariantList&) { label = v.toString(); });
        addMethod(QStringLiteral("Add"), [this](const VariantList& args) {
            // Runs before args[0] is read, so a call without arguments ends in an AutomationError
            // and not in an access past the end of the list.
            expectArgs(QStringLiteral("Add"), args, 1);
            count += int(args[0].toInt64());
            return Variant(count);
        });
    }
};

// Restores an environment variable when the test ends.
struct EnvGuard {
    QByteArray name;
    QByteArray old;
    // qgetenv gives an empty result both for an unset variable and for one set to nothing; this
    // flag lets the destructor restore the right one of the two.
    bool had;
    EnvGuard(const char* n, const QByteArray& value) : name(n), old(qgetenv(n)), had(qEnvironmentVariableIsSet(n))
    {
        // A null array means "unset the variable", whereas an empty but non-null one would set it
        // to empty text. The old state was already read in the initialiser list.
        if (value.isNull())
            qunsetenv(n);
        else
            qputenv(n, value);
    }
    ~EnvGuard()
    {
        if (had)
            qputenv(name.constData(), old);
        else
            qunsetenv(name.constData());
    }
};

} // namespace

TEST(Dispatch, NamesMatchWithoutCaseAndUnknownNamesAreNamed)
{
    const Variant obj(DispatchPtr(std::make_shared<Counter>()));
    EXPECT_EQ(obj.call(QStringLiteral("ADD"), {Variant(2)}).toInt64(), 2);
    // Both calls reach the same Counter, so 3 is added to the 2 from the line above.
    EXPECT_EQ(obj.get(QStringLiteral("add"), {Variant(3)}).toInt64(), 5); // a method read as a property
    EXPECT_EQ(obj.get(QStringLiteral("count")).toInt64(), 5);
    obj.put(QStringLiteral("label"), QStringLiteral("x"));
    EXPECT_EQ(obj.get(QStringLiteral("LABEL")).toString(), QStringLiteral("x"));

    try {
        obj.call(QStringLiteral("Subtract"));
        FAIL();
    } catch (const AutomationError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Unknown name 'Subtract' of Counter"));
    }
    EXPECT_THROW(obj.put(QStringLiteral("Count"), Variant(1)), AutomationError);
    EXPECT_THROW(obj.call(QStringLiteral("Add")), AutomationError);
    EXPECT_THROW(Variant(1).call(QStringLiteral("Add")), AutomationError); // not an object
}

TEST(CreateOleObject, ResolvesCorlexBizAppFromConfiguration)
{
    QTemporaryDir config;
    // Points the XDG configuration directory at a temporary one, so that the test does not start
    // from the user's own settings.
    EnvGuard home("XDG_CONFIG_HOME", config.path().toUtf8());
    EnvGuard env("CORLEX_BIZAPP", QByteArray());
    QStringList created;
    // The handler keeps a reference to the local list, so it is unregistered further down, before
    // the list goes out of scope.
    registerAutomationBackend(QStringLiteral("test"), [&](const QString& arg) {
        created.append(arg);
        return std::make_shared<Counter>();
    });

    // Not configured, then configured through the file, then the environment wins.
    try {
        CreateOleObject(QStringLiteral("Corlex.BizApp"));
        FAIL();
    } catch (const AutomationError& e) {
        // Says what to set, where, and how a value looks.
        EXPECT_EQ(e.message(),
                  QStringLiteral("Invalid class string: \"Corlex.BizApp\" is not configured. Set the "
                                 "environment variable CORLEX_BIZAPP, or put the line CORLEX_BIZAPP=... in ") +
                      bizAppConfigFile() + QStringLiteral("; for example CORLEX_BIZAPP=sqlite:/path/to/company.db"))
            << e.what();
    }
    QDir().mkpath(QFileInfo(bizAppConfigFile()).path());
    QFile file(bizAppConfigFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The part before the colon picks the backend and the rest is handed to it, so the handler
    // receives "from-file".
    file.write("CORLEX_BIZAPP=test:from-file\n");
    file.close();
    const Variant a = CreateOleObject(QStringLiteral("corlex.bizapp"));
    {
        EnvGuard set("CORLEX_BIZAPP", "test:from-env");
        const Variant b = CreateOleObject(QStringLiteral("Corlex.BizApp"));
        // Independent objects.
        a.call(QStringLiteral("Add"), {Variant(1)});
        EXPECT_EQ(b.get(QStringLiteral("Count")).toInt64(), 0);
    }
    EXPECT_EQ(created, (QStringList{"from-file", "from-env"}));

    {
        EnvGuard set("CORLEX_BIZAPP", "nosuch:/tmp/x.db");
        EXPECT_THROW(CreateOleObject(QStringLiteral("Corlex.BizApp")), AutomationError);
    }
    unregisterAutomationBackend(QStringLiteral("test"));
    // The guard above has unset the variable again, so the value from the file applies once more,
    // but the backend it names is no longer registered.
    EXPECT_THROW(CreateOleObject(QStringLiteral("Corlex.BizApp")), AutomationError);
    try {
        CreateOleObject(QStringLiteral("Other.App"));
        FAIL();
    } catch (const AutomationError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Invalid class string: \"Other.App\" is not registered"));
    }
    // Must come after the check for an unregistered name, because from here on this class string
    // resolves, and in either case.
    registerProgId(QStringLiteral("Other.App"), [] { return std::make_shared<Counter>(); });
    EXPECT_EQ(CreateOleObject(QStringLiteral("other.app")).get(QStringLiteral("Count")).toInt64(), 0);
}
