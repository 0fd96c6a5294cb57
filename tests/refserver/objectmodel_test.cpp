// The application object and the read-only statements the program sends, driven by name
// through CreateOleObject("Corlex.BizApp") as the program calls them.

#include "refserver/backend.h"
#include "refserver/companywriter.h"
#include "refserver/database.h"
#include "refserver_fixture.h"

#include <QTemporaryDir>

namespace gpc::test {
namespace {

using ObjectModelTest = StandardCompanyTest;

// Builds one line from the first profile row: the name ACME with the remark HQ gives "ACME
// [Remark: HQ]".
QString profileCaption(const Variant& app)
{
    // The session's login: SY_PROFILE, and PROFILE when that fails.
    std::unique_ptr<DataSet> profile;
    // Whatever AutomationError the first statement raises leads to the second one. If that fails
    // too, its error goes to the caller.
    try {
        profile = execute(app, QStringLiteral("SELECT * FROM SY_PROFILE"));
    } catch (const AutomationError&) {
        profile = execute(app, QStringLiteral("SELECT * FROM PROFILE"));
    }
    profile->first();
    return profile->fieldByName(QStringLiteral("CompanyName"))->asString() + QStringLiteral(" [Remark: ") +
           profile->fieldByName(QStringLiteral("Remark"))->asString() + QLatin1Char(']');
}

// The standard company never sets a user or a login, so this also relies on CompanyBuilder making
// a logged-in company by default.
TEST_F(ObjectModelTest, LoggedInCompanyAnswersProfileAndBuildNumber)
{
    EXPECT_TRUE(m_app.get(QStringLiteral("IsLogin")).toBool());
    EXPECT_EQ(profileCaption(m_app), QStringLiteral("ACME [Remark: HQ]"));
    // A lower bound, so a higher build number does not break the test.
    EXPECT_GE(m_app.get(QStringLiteral("BuildNo")).toInt64(), 449);
}

TEST(ObjectModel, LegacyProfileTableServesTheFallbackQuery)
{
    CompanyBuilder company;
    company.profile(QStringLiteral("Old Co")).legacyProfile();
    ScopedBizApp server(company.build());
    const Variant app = server.create();
    // Shows first that SY_PROFILE is really missing. Without this the caption below could come
    // from the first statement, and the fallback would go untested.
    const QString error = errorOf([&] { execute(app, QStringLiteral("SELECT * FROM SY_PROFILE")); });
    EXPECT_TRUE(error.contains(QStringLiteral("no such table: SY_PROFILE"))) << error.toStdString();
    // A null remark reads as empty text.
    EXPECT_EQ(profileCaption(app), QStringLiteral("Old Co [Remark: ]"));
}

TEST(ObjectModel, CompanyWithoutLoggedInUserRefusesData)
{
    // Two ways to have no usable login: a session without a user, and a session whose user is
    // inactive. Both must read as IsLogin false.
    struct Case {
        const char* name;
        bool loggedIn;
        bool activeUser;
    };
    for (const Case& c : {Case{"logged out", false, true}, Case{"inactive user", true, false}}) {
        SCOPED_TRACE(c.name);
        CompanyBuilder company;
        company.user(QStringLiteral("CLERK"), c.activeUser).loggedIn(c.loggedIn);
        ScopedBizApp server(company.build());
        const Variant app = server.create();
        EXPECT_FALSE(app.get(QStringLiteral("IsLogin")).toBool());
        // The server has to refuse the data itself. A caller that ignores IsLogin must not get
        // rows.
        const QString error = errorOf([&] { execute(app, QStringLiteral("SELECT * FROM SY_PROFILE")); });
        EXPECT_TRUE(error.contains(QStringLiteral("no user is logged in"))) << error.toStdString();
        // Finding a report is refused as well. The wording is left open here: errorOf returns an
        // empty string when nothing was raised, and records a failure of its own.
        EXPECT_FALSE(errorOf([&] {
                         app.get(QStringLiteral("RptObjects")).call(QStringLiteral("Find"), {"Stock.Item.RO"});
                     }).isEmpty());
    }
}

// The login state is changed through the path while the server stays up. Each check creates a new
// object, so the test covers what a new object sees and not whether an existing one notices the
// change.
TEST(ObjectModel, LoginAndLogoutFollowTheSession)
{
    CompanyBuilder company;
    company.loggedIn(false);
    const QString path = company.build();
    ScopedBizApp server(path);
    EXPECT_FALSE(server.create().get(QStringLiteral("IsLogin")).toBool());
    refserver::loginUser(path, QStringLiteral("ADMIN"));
    EXPECT_TRUE(server.create().get(QStringLiteral("IsLogin")).toBool());
    refserver::logoutUser(path);
    EXPECT_FALSE(server.create().get(QStringLiteral("IsLogin")).toBool());
    // loginUser is called directly and not through the automation object, so the error is a
    // DatabaseError and errorOf, which catches AutomationError, would not fit.
    EXPECT_THROW(refserver::loginUser(path, QStringLiteral("NOBODY")), refserver::DatabaseError);
}

TEST_F(ObjectModelTest, LookupQueriesFilterByStatusAndActiveFlag)
{
    struct Case {
        const char* sql;
        QStringList codes;
        QStringList columns;
    };
    // Each table with a flag or status holds rows that must be dropped: group and tax OLD,
    // customers C2 (I) and C3 (S), supplier S2 (S). Groups compare IsActive with the text 'T' and
    // taxes with the number 1, and both forms have to find the active rows.
    const Case cases[] = {
        {"SELECT Code, Description FROM ST_GROUP WHERE IsActive ='T' ORDER BY Code",
         {"FRUIT", "VEG"},
         {"Code", "Description"}},
        {"SELECT Code, Description FROM ST_Category ORDER BY Code", {"FRESH", "IMPORT"}, {"Code", "Description"}},
        {"SELECT Code, Description FROM ST_PriceTag ORDER BY Code", {"RETAIL", "WHOLESALE"}, {"Code", "Description"}},
        {"SELECT Code, CompanyName,CurrencyCode FROM AR_Customer WHERE Status NOT IN ('I', 'S') ORDER BY Code",
         {"C1", "C4"},
         {"Code", "CompanyName", "CurrencyCode"}},
        {"SELECT Code, CompanyName,CurrencyCode FROM AP_Supplier WHERE Status NOT IN ('I', 'S') ORDER BY Code",
         {"S1", "S3"},
         {"Code", "CompanyName", "CurrencyCode"}},
        {"SELECT Code, Description FROM TAX WHERE IsActive=1 ORDER BY Code", {"SR", "ZR"}, {"Code", "Description"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        const auto ds = execute(m_app, QString::fromUtf8(c.sql));
        // Compares the names as a list, so their order has to follow the SELECT as well.
        EXPECT_EQ(ds->fieldNames(), c.columns);
        EXPECT_EQ(columnTexts(*ds, QStringLiteral("Code")), c.codes);
    }
    // C4 has a comma and quotes in its name and a currency set explicitly, so this shows both
    // arriving unchanged.
    const auto customers = execute(m_app, QStringLiteral("SELECT Code, CompanyName,CurrencyCode FROM AR_Customer "
                                                         "WHERE Code = 'C4'"));
    EXPECT_EQ(customers->fieldByName(QStringLiteral("CompanyName"))->asString(), QStringLiteral("Comma, \"Quote\" Co"));
    EXPECT_EQ(customers->fieldByName(QStringLiteral("CurrencyCode"))->asString(), QStringLiteral("SGD"));
}

TEST_F(ObjectModelTest, ItemStatementsReadCategoriesNotesAndDescriptions)
{
    // No category NONE exists, and an unknown code in the list must simply add nothing. B2 is in
    // FRESH and IMPORT but appears once, because IMPORT is not asked for.
    const auto categories = execute(
        m_app, QStringLiteral("SELECT CATEGORY, CODE FROM ST_ITEM_CATEGORY WHERE CATEGORY IN ('FRESH','NONE') "));
    EXPECT_EQ(categories->fieldNames(), (QStringList{"CATEGORY", "CODE"}));
    EXPECT_EQ(columnTexts(*categories, QStringLiteral("CODE")), (QStringList{"A1", "B2"}));
    EXPECT_EQ(execute(m_app, QStringLiteral("SELECT CATEGORY, CODE FROM ST_ITEM_CATEGORY WHERE CATEGORY IN ('') "))
                  ->recordCount(),
              0);

    struct NoteCase {
        const char* sql;
        QString note;
        bool isNull;
    };
    // ÉCLAIR has an empty note and N1 has none. Both compare equal as text, since a null QString
    // equals an empty one, so isNull is what tells them apart. The doubled quote in 'O''NEIL-1' is
    // SQL's way to write one quote.
    const NoteCase notes[] = {
        {"SELECT NOTE FROM ST_ITEM WHERE CODE='O''NEIL-1'", QStringLiteral("Quote's note"), false},
        {"SELECT NOTE FROM ST_ITEM WHERE CODE='B2'", QStringLiteral("{\\rtf1\\ansi Ripe \\b yellow\\b0\\par}"), false},
        {"SELECT NOTE FROM ST_ITEM WHERE CODE='ÉCLAIR'", QStringLiteral(""), false},
        {"SELECT NOTE FROM ST_ITEM WHERE CODE='N1'", QString(), true},
    };
    for (const NoteCase& c : notes) {
        SCOPED_TRACE(c.sql);
        const auto ds = execute(m_app, QString::fromUtf8(c.sql));
        // Stops the test when the row is missing, because the field read below needs a current
        // row.
        ASSERT_EQ(ds->recordCount(), 1);
        Field* note = ds->fieldByName(QStringLiteral("Note"));
        EXPECT_EQ(note->isNull(), c.isNull);
        EXPECT_EQ(note->asString(), c.note);
    }

    const auto description = execute(m_app, QStringLiteral("SELECT Description FROM ST_ITEM  WHERE Code='O''NEIL-1'"));
    EXPECT_EQ(columnTexts(*description, QStringLiteral("Description")), QStringList{QStringLiteral("O'Neil Pear")});
    // An unknown code is no error: the dataset comes back with no rows.
    EXPECT_EQ(execute(m_app, QStringLiteral("SELECT Description FROM ST_ITEM  WHERE Code='GONE'"))->recordCount(), 0);
}

TEST_F(ObjectModelTest, PacketsCarryTheColumnTypes)
{
    // A1 has the units PCS with rate 1 and BOX with rate 12. Grouping by unit keeps two rows, and
    // ordering by rate puts BOX last, which the value checks after last() depend on.
    const auto ds =
        execute(m_app, QStringLiteral("SELECT I.Code, I.DocKey, I.CreationDate, U.Rate, U.RefPrice, "
                                      "T.IsActive, I.Note, COUNT(*) AS N FROM ST_ITEM I "
                                      "JOIN ST_ITEM_UOM U ON U.DocKey = I.DocKey JOIN TAX T ON "
                                      "T.Code = I.SLTax WHERE I.Code = 'A1' GROUP BY U.UOM ORDER BY U.Rate"));
    const std::vector<FieldDef>& defs = ds->fieldDefs();
    // An ASSERT, because the lines below index into the list and would read past its end if it
    // were shorter.
    ASSERT_EQ(defs.size(), 8u);
    EXPECT_EQ(defs[0].type, FieldType::WideString);
    EXPECT_EQ(defs[0].size, 30);
    EXPECT_EQ(defs[1].type, FieldType::Integer);
    EXPECT_EQ(defs[2].type, FieldType::Date);
    EXPECT_EQ(defs[3].type, FieldType::Fixed);
    EXPECT_EQ(defs[3].size, 8);
    EXPECT_EQ(defs[5].type, FieldType::Boolean);
    EXPECT_EQ(defs[6].type, FieldType::Memo);
    // COUNT(*) has no declared column type to go by and arrives as LargeInt, unlike the stored
    // DocKey, which is an Integer.
    EXPECT_EQ(defs[7].type, FieldType::LargeInt);
    ds->last();
    EXPECT_EQ(ds->fieldByName(QStringLiteral("Rate"))->asDecimal(), Decimal(12, 0));
    EXPECT_EQ(ds->fieldByName(QStringLiteral("RefPrice"))->asDecimal(), Decimal(27, 0));
    EXPECT_EQ(ds->fieldByName(QStringLiteral("CreationDate"))->asDate(), QDate(2023, 3, 1));

    // Money keeps all eight places and sixteen digits.
    const auto exact = execute(m_app, QStringLiteral("SELECT RefPrice, RefCost FROM ST_ITEM_UOM WHERE DocKey = 3"));
    EXPECT_EQ(exact->fieldByName(QStringLiteral("RefPrice"))->asDecimal().toFixedString(),
              QStringLiteral("12345678.12345678"));
    EXPECT_EQ(exact->fieldByName(QStringLiteral("RefCost"))->asDecimal().toFixedString(), QStringLiteral("0.00000001"));
    // Computed money is scaled; money() gives the decimal.
    const auto sum = execute(m_app, QStringLiteral("SELECT money(SUM(RefPrice)) AS Total FROM ST_ITEM_UOM "
                                                   "WHERE DocKey = 1"));
    EXPECT_EQ(sum->fieldByName(QStringLiteral("Total"))->asString(), QStringLiteral("29.5"));
}

TEST_F(ObjectModelTest, UnknownNamesRaiseErrorsNamingThem)
{
    // Both objects are fetched before the cases, so a failure to find them is not mistaken for an
    // expected error. The lambdas hold them by reference and run later, in the loop, so they must
    // stay alive until then.
    const Variant report = m_app.get(QStringLiteral("RptObjects")).call(QStringLiteral("Find"), {"Stock.Item.RO"});
    const Variant bizObject = m_app.get(QStringLiteral("BizObjects")).call(QStringLiteral("Find"), {"ST_ITEM"});
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* mentions;
    };
    const Case cases[] = {
        {"member of BizApp", [&] { m_app.get(QStringLiteral("NoSuchThing")); }, "NoSuchThing"},
        {"report", [&] { m_app.get(QStringLiteral("RptObjects")).call(QStringLiteral("Find"), {"Stock.Nope.RO"}); },
         "Stock.Nope.RO"},
        {"business object", [&] { m_app.get(QStringLiteral("BizObjects")).call(QStringLiteral("Find"), {"AR_IV"}); },
         "AR_IV"},
        {"report parameter", [&] { report.get(QStringLiteral("Params")).call(QStringLiteral("Find"), {"NoParam"}); },
         "NoParam"},
        {"report dataset", [&] { report.get(QStringLiteral("DataSets")).call(QStringLiteral("Find"), {"cdsNothing"}); },
         "cdsNothing"},
        {"business object parameter",
         [&] { bizObject.get(QStringLiteral("Params")).call(QStringLiteral("Find"), {"Code"}); }, "Code"},
        {"business object dataset",
         [&] { bizObject.get(QStringLiteral("DataSets")).call(QStringLiteral("Find"), {"cdsBOM"}); }, "cdsBOM"},
        {"reference field",
         [&] {
             // Apple is a real description in this company, so the refusal is about the field
             // named as reference and not about a value that was not found.
             bizObject.call(QStringLiteral("FindKeyByRef"), {"Description", "Apple"});
         },
         "Description"},
        {"array index",
         [&] {
             // An array made for one element has index 0 alone, so index 1 is the first one past
             // its end.
             m_app.call(QStringLiteral("CreateOleVariantArray"), {1}).call(QStringLiteral("SetItem"), {1, "x"});
         },
         "index 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString error = errorOf(c.call);
        EXPECT_TRUE(error.contains(QLatin1String(c.mentions))) << error.toStdString();
    }
    // Names are matched without regard to case.
    EXPECT_TRUE(m_app.get(QStringLiteral("islogin")).toBool());
    // The collection, the method and the report name are all in lower case here, so each of the
    // three lookups has to ignore case.
    EXPECT_NO_THROW(m_app.get(QStringLiteral("rptobjects")).call(QStringLiteral("find"), {"stock.item.ro"}));
}

TEST_F(ObjectModelTest, EveryCreatedObjectIsIndependent)
{
    // A second server on the same file while the fixture's own is still up.
    ScopedBizApp again(m_path);
    const Variant second = again.create();
    EXPECT_NE(m_app.toObject().get(), second.toObject().get());
    // Fetched before m_app is released, so the statement below runs on an object that was already
    // in use at that moment.
    const Variant manager = second.get(QStringLiteral("DBManager"));
    m_app = Variant(); // releasing one leaves the other working
    EXPECT_EQ(loadPacket(manager.call(QStringLiteral("Execute"), {"SELECT Code FROM ST_ITEM"}))->recordCount(), 5);
}

TEST(ObjectModel, ProgIdWithoutUsableConfigurationCannotBeCreated)
{
    // No ScopedBizApp is used, because the test sets CORLEX_BIZAPP itself. The backend therefore
    // has to be registered by hand.
    refserver::registerInProcessBackend();
    QTemporaryDir dir;
    // The optional keeps "not set" apart from "set to nothing", so the end of the test can put
    // back exactly what was there.
    const std::optional<QByteArray> previousHome =
        qEnvironmentVariableIsSet("XDG_CONFIG_HOME") ? std::optional(qgetenv("XDG_CONFIG_HOME")) : std::nullopt;
    qputenv("XDG_CONFIG_HOME", dir.path().toUtf8()); // no corlex.conf there
    struct Case {
        const char* name;
        QByteArray setting; // empty: unset
        const char* mentions;
    };
    QFile notCompany(dir.filePath(QStringLiteral("plain.db")));
    {
        // A valid database with one unrelated table, so this case gets past the file format and
        // fails on not being a company. The inner block closes the connection before the file is
        // opened again below.
        refserver::Connection plain(notCompany.fileName(), refserver::Connection::Mode::Create);
        plain.exec("CREATE TABLE T (X)");
    }
    const Case cases[] = {
        {"not configured", QByteArray(), "not configured"},
        {"unknown scheme", "tcp:localhost", "tcp"},
        {"missing file", "sqlite:" + dir.filePath(QStringLiteral("none.db")).toUtf8(), "does not exist"},
        {"not a company", "sqlite:" + notCompany.fileName().toUtf8(), "not a company database"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.setting.isEmpty())
            qunsetenv("CORLEX_BIZAPP");
        else
            qputenv("CORLEX_BIZAPP", c.setting);
        // Creation alone must fail, without a member being called, so a bad configuration shows at
        // once.
        const QString error = errorOf([] { CreateOleObject(QStringLiteral("Corlex.BizApp")); });
        // An EXPECT does not leave the test when it fails, so the environment is still restored
        // after the loop. An ASSERT would return before that.
        EXPECT_TRUE(error.contains(QLatin1String(c.mentions))) << error.toStdString();
    }
    qunsetenv("CORLEX_BIZAPP");
    if (previousHome)
        qputenv("XDG_CONFIG_HOME", *previousHome);
    else
        qunsetenv("XDG_CONFIG_HOME");
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("none.db")))); // never created by opening
}

} // namespace
} // namespace gpc::test
