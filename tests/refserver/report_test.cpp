// The stock item report "Stock.Item.RO": its parameters set as the listing sets them,
// and the datasets it hands back as XML packets.

#include "refserver_fixture.h"

#include <optional>

namespace gpc::test {
namespace {

// The Step 1 controls of a listing; nullopt: the selector is not ticked.
struct Listing {
    // For the four code selectors nullopt, an empty list and a filled list mean three different
    // things. nullopt leaves the selector unticked and sets its All flag; an empty list is ticked
    // with nothing picked, which must select no rows; a filled list selects by its codes.
    std::optional<QStringList> stockGroups;
    std::optional<QStringList> categories;
    std::optional<QStringList> customerTags;
    std::optional<QStringList> supplierTags;
    // The outer optional decides SelectDate. Either date inside may be invalid on its own, which
    // leaves that end of the range open.
    std::optional<std::pair<QDate, QDate>> created; // invalid date: empty editor
    // With the defaults a plain Listing() restricts nothing and asks for no price rows, so a test
    // case states just what differs from that.
    bool active = true;
    bool inactive = true;
    bool stockControl = true;
    bool nonStockControl = true;
    bool sellingPrice = false;
    bool purchasePrice = false;

    // Returning *this lets the case tables chain calls on a temporary, as in
    // Listing().groups({"FRUIT"}).categoryCodes({"IMPORT"}). The Case member copies the result
    // before that temporary ends.
    Listing& groups(const QStringList& codes) { return set(stockGroups, codes); }
    Listing& categoryCodes(const QStringList& codes) { return set(categories, codes); }
    Listing& customerTagCodes(const QStringList& codes) { return set(customerTags, codes); }
    Listing& supplierTagCodes(const QStringList& codes) { return set(supplierTags, codes); }
    Listing& createdBetween(const QDate& from, const QDate& to)
    {
        created = std::pair(from, to);
        return *this;
    }
    Listing& status(bool activeItems, bool inactiveItems)
    {
        active = activeItems;
        inactive = inactiveItems;
        return *this;
    }
    Listing& control(bool stock, bool nonStock)
    {
        stockControl = stock;
        nonStockControl = nonStock;
        return *this;
    }
    Listing& prices(bool selling, bool purchase)
    {
        sellingPrice = selling;
        purchasePrice = purchase;
        return *this;
    }

private:
    // The parameter is a plain list rather than an optional, so groups({}) arrives as an empty
    // list and the assignment still engages the member. That is how a case says "ticked, none
    // picked"; leaving the call out keeps nullopt.
    Listing& set(std::optional<QStringList>& member, const QStringList& codes)
    {
        member = codes;
        return *this;
    }
};

// Puts a line break after each code, the last one included: FRUIT and VEG become
// "FRUIT\r\nVEG\r\n". Unticked and none picked both give an empty text, so the matching All flag
// in calculate has to tell them apart.
QString selectionText(const std::optional<QStringList>& codes)
{
    QString text;
    // value_or returns the list by value; the range-for keeps that temporary alive for the whole
    // loop.
    for (const QString& code : codes.value_or(QStringList()))
        text += code + QStringLiteral("\r\n");
    return text;
}

// Builds the operand of an SQL IN. Quotes inside a code are doubled, so O'NEIL-1 becomes
// 'O''NEIL-1'. An empty list still yields one quoted literal, as an IN with empty parentheses is
// not valid in standard SQL.
QString quotedList(const QStringList& codes)
{
    QStringList quoted;
    // The loop variable is a copy on purpose: replace() changes the string in place, and the
    // caller's list is const.
    for (QString code : codes)
        quoted.append(QLatin1Char('\'') + code.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\''));
    return quoted.isEmpty() ? QStringLiteral("''") : quoted.join(QLatin1Char(','));
}

// An open end is sent as the serial -700000.0, the same value DateFrom reads before anything is
// put into it (see ParametersKeepTheirKindAndTheReportItsOrder).
Variant dateParam(const QDate& date)
{
    return date.isValid() ? Variant::fromDate(date) : Variant::fromDate(-700000.0);
}

// Sets the 25 parameters in the listing's order and calculates the report.
Variant calculate(const Variant& app, const Listing& l)
{
    // Stays empty while the category selector is unticked; SelectCategory is then false.
    QString categoryPacket;
    if (l.categories) {
        // Categories reach the report as a packet of category and code rows, not as the
        // line-separated text the other selectors use. Ticked with none picked still runs the
        // query and sends a packet, so the parameter then holds a packet too, not an empty text.
        const auto rows =
            execute(app, QStringLiteral("SELECT CATEGORY, CODE FROM ST_ITEM_CATEGORY WHERE CATEGORY IN (") +
                             quotedList(*l.categories) + QStringLiteral(") "));
        categoryPacket = saveToXmlText(*rows);
    }
    // ItemData is not set anywhere in this function, because AllItem is true here. The last test
    // covers the choice by item code.
    const Variant report = app.get(QStringLiteral("RptObjects")).call(QStringLiteral("Find"), {"Stock.Item.RO"});
    const Variant params = report.get(QStringLiteral("Params"));
    // The property has to fit the kind of the parameter: a put through the wrong one, such as
    // AsBoolean on DateFrom, raises an error.
    auto set = [&](const char* name, const char* property, const Variant& value) {
        params.call(QStringLiteral("Find"), {QString::fromLatin1(name)}).put(QString::fromLatin1(property), value);
    };
    // Without a range both dates are invalid, so DateFrom and DateTo are still written, as open
    // ends, alongside SelectDate false.
    const auto dates = l.created.value_or(std::make_pair(QDate(), QDate()));
    set("AllItem", "AsBoolean", true);
    set("AllStockGroup", "AsBoolean", !l.stockGroups);
    set("AllCustomerPriceTag", "AsBoolean", !l.customerTags);
    set("AllSupplierPriceTag", "AsBoolean", !l.supplierTags);
    set("CustomerPriceTagData", "AsBlob", selectionText(l.customerTags));
    set("SupplierPriceTagData", "AsBlob", selectionText(l.supplierTags));
    set("DateFrom", "AsDate", dateParam(dates.first));
    set("DateTo", "AsDate", dateParam(dates.second));
    // These details stay off for all listings built here; HasCategory is switched on directly in
    // the last test.
    for (const char* name :
         {"HasAltStockItem", "HasBarcode", "HasBOM", "HasCategory", "HasCustomerItem", "HasOpeningBalance"})
        set(name, "AsBoolean", false);
    set("HasPurchasePrice", "AsBoolean", l.purchasePrice);
    set("HasSellingPrice", "AsBoolean", l.sellingPrice);
    set("HasSupplierItem", "AsBoolean", false);
    set("ItemCategoryData", "AsBlob", categoryPacket);
    set("PrintActive", "AsBoolean", l.active);
    set("PrintInActive", "AsBoolean", l.inactive);
    set("PrintNonStockControl", "AsBoolean", l.nonStockControl);
    set("PrintStockControl", "AsBoolean", l.stockControl);
    set("SelectCategory", "AsBoolean", bool(l.categories));
    set("SelectDate", "AsBoolean", bool(l.created));
    set("StockGroupData", "AsBlob", selectionText(l.stockGroups));
    // Has to follow the parameters, which it reads, and precede any read of the datasets: asking
    // for XMLData earlier raises an error that names CalculateReport.
    report.call(QStringLiteral("CalculateReport"));
    return report;
}

// Fetches and parses the packet anew on each call, so the caller owns a separate dataset with its
// own cursor. The type check does not stop the test; a value of another type still goes on to
// loadPacket.
std::unique_ptr<DataSet> reportDataSet(const Variant& report, const char* name)
{
    const Variant xml = report.get(QStringLiteral("DataSets"))
                            .call(QStringLiteral("Find"), {QString::fromLatin1(name)})
                            .get(QStringLiteral("XMLData"));
    EXPECT_EQ(xml.type(), Variant::Type::Text);
    return loadPacket(xml);
}

// The texts come back as a list, and the tests compare lists element by element, so a wrong row
// order fails just as a missing row does.
QStringList reportCodes(const Variant& report, const char* dataSet, const char* field)
{
    auto ds = reportDataSet(report, dataSet);
    return columnTexts(*ds, QString::fromLatin1(field));
}

using ReportTest = StandardCompanyTest;

// Runs one calculation per case and compares both the items and the units against the same
// expectation, so a filter applied to cdsMain but not to cdsUOM is caught.
TEST_F(ReportTest, ItemSelectionFollowsEveryParameter)
{
    // The full set in the order the report must return it; the shorter lists below keep that
    // order.
    const QStringList all = {"A1", "B2", "N1", "O'NEIL-1", "ÉCLAIR"};
    struct Case {
        const char* name;
        Listing listing;
        QStringList items;
    };
    // Different selectors narrow each other: FRUIT gives A1 and B2, IMPORT gives B2, together B2.
    // Codes within one selector add up, and an item matching twice must appear once: B2 is in both
    // FRESH and IMPORT, yet the two-category case lists it once. The date cases place A1 within
    // 2023, as it passes both open-ended ranges, and O'NEIL-1 before 2023. An unticked pair of
    // status boxes selects nothing rather than everything.
    const Case cases[] = {
        {"nothing ticked", Listing(), all},
        {"one stock group", Listing().groups({"FRUIT"}), {"A1", "B2"}},
        {"two stock groups", Listing().groups({"FRUIT", "VEG"}), {"A1", "B2", "O'NEIL-1"}},
        {"inactive group still selects its items", Listing().groups({"OLD"}), {"ÉCLAIR"}},
        {"stock group ticked, none picked", Listing().groups({}), {}},
        {"one category", Listing().categoryCodes({"IMPORT"}), {"B2"}},
        {"two categories", Listing().categoryCodes({"FRESH", "IMPORT"}), {"A1", "B2"}},
        {"category ticked, none picked", Listing().categoryCodes({}), {}},
        {"group and category", Listing().groups({"FRUIT"}).categoryCodes({"IMPORT"}), {"B2"}},
        {"created from, open end", Listing().createdBetween(QDate(2023, 1, 1), QDate()), {"A1", "B2", "N1", "ÉCLAIR"}},
        {"created up to, open start", Listing().createdBetween(QDate(), QDate(2023, 12, 31)), {"A1", "O'NEIL-1"}},
        {"one day, both ends inclusive", Listing().createdBetween(QDate(2024, 6, 15), QDate(2024, 6, 15)), {"B2"}},
        {"both ends open", Listing().createdBetween(QDate(), QDate()), all},
        {"active only", Listing().status(true, false), {"A1", "B2", "N1", "ÉCLAIR"}},
        {"in-active only", Listing().status(false, true), {"O'NEIL-1"}},
        {"stock control only", Listing().control(true, false), {"A1", "N1", "O'NEIL-1", "ÉCLAIR"}},
        {"non-stock control only", Listing().control(false, true), {"B2"}},
        {"no status box ticked", Listing().status(false, false), {}},
    };
    for (const Case& c : cases) {
        // Adds the case name to any failure below, including those raised inside the helpers.
        SCOPED_TRACE(c.name);
        const Variant report = calculate(m_app, c.listing);
        EXPECT_EQ(reportCodes(report, "cdsMain", "Code"), c.items);
        // Units follow the items.
        QStringList unitItems = reportCodes(report, "cdsUOM", "CODE");
        // cdsUOM has a row per item and unit, so a code may repeat. removeDuplicates keeps the
        // first occurrence, which leaves the item order to be compared.
        unitItems.removeDuplicates();
        QStringList withUnits = c.items;
        // ÉCLAIR is expected to have no unit rows. In cases that do not select it, removeAll finds
        // nothing and changes nothing.
        withUnits.removeAll(QStringLiteral("ÉCLAIR"));
        EXPECT_EQ(unitItems, withUnits);
    }
}

// Checks that the price flags and the tag selectors act together, and that price rows are limited
// to the selected items.
TEST_F(ReportTest, PriceRowsOnlyWhenAskedAndWithinThePickedTags)
{
    struct Case {
        const char* name;
        Listing listing;
        QStringList selling;
        QStringList purchase;
    };
    // The keys can be read off the cases. 101 carries the tag RETAIL and 103 WHOLESALE; 102 is
    // priced by company and has no tag, so any ticked tag selector drops it, even one with nothing
    // picked. 104 belongs to O'NEIL-1, the one in-active item, and goes when that item goes. For
    // suppliers, 201 is on an item of the group FRUIT and 202 is not.
    const Case cases[] = {
        {"no price lists", Listing(), {}, {}},
        {"customer prices", Listing().prices(true, false), {"101", "102", "103", "104"}, {}},
        {"supplier prices", Listing().prices(false, true), {}, {"201", "202"}},
        {"both, for the picked group", Listing().groups({"FRUIT"}).prices(true, true), {"101", "102", "103"}, {"201"}},
        {"customer tag picked", Listing().customerTagCodes({"RETAIL"}).prices(true, false), {"101"}, {}},
        {"two customer tags",
         Listing().customerTagCodes({"RETAIL", "WHOLESALE"}).prices(true, false),
         {"101", "103"},
         {}},
        {"customer tag ticked, none picked", Listing().customerTagCodes({}).prices(true, false), {}, {}},
        {"supplier tag picked: rows by company have no tag",
         Listing().supplierTagCodes({"RETAIL"}).prices(false, true),
         {},
         {}},
        {"in-active items' rows are left out with them",
         Listing().status(true, false).prices(true, false),
         {"101", "102", "103"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both price datasets are read in all cases: one that was not asked for must still load as
        // a packet, just without rows.
        const Variant report = calculate(m_app, c.listing);
        EXPECT_EQ(reportCodes(report, "cdsSellingPrice", "DTLKEY"), c.selling);
        EXPECT_EQ(reportCodes(report, "cdsPurchasePrice", "DTLKEY"), c.purchase);
    }
}

TEST_F(ReportTest, DataSetsCarryTheColumnsTheListingReads)
{
    // Both price lists are switched on so that the price datasets checked further down have rows
    // to locate.
    const Variant report = calculate(m_app, Listing().prices(true, true));
    auto main = reportDataSet(report, "cdsMain");
    // Just the presence of these columns in cdsMain is checked; for the other datasets the
    // complete list of names and its order is fixed.
    for (const char* name : {"Code", "Description", "SLTax", "PHTax"})
        EXPECT_GE(main->fieldIndex(QLatin1String(name)), 0) << name;
    EXPECT_EQ(main->fieldByName(QStringLiteral("Code"))->size(), 30);
    // The row read next is the first by item order, which is A1.
    main->first();
    EXPECT_EQ(main->fieldByName(QStringLiteral("SLTax"))->asString(), QStringLiteral("SR"));
    EXPECT_EQ(main->fieldByName(QStringLiteral("PHTax"))->asString(), QStringLiteral("ZR"));

    auto units = reportDataSet(report, "cdsUOM");
    EXPECT_EQ(units->fieldNames(), (QStringList{"CODE", "UOM", "RATE", "REFCOST", "REFPRICE", "MINCOST", "MAXCOST",
                                                "MINPRICE", "MAXPRICE", "BARCODE"}));
    EXPECT_EQ(units->fieldByName(QStringLiteral("BARCODE"))->size(), 20);
    // Apart from the three text columns, the unit columns must be exact decimals with eight
    // places; the two values located below use all eight.
    for (const FieldDef& def : units->fieldDefs()) {
        if (def.name != QLatin1String("CODE") && def.name != QLatin1String("UOM") &&
            def.name != QLatin1String("BARCODE")) {
            EXPECT_EQ(def.type, FieldType::Fixed) << def.name.toStdString();
            EXPECT_EQ(def.size, 8) << def.name.toStdString();
        }
    }
    // Rows are per item and unit, so both are needed to pick one. ASSERT rather than EXPECT,
    // because the reads that follow depend on the cursor having moved to this row.
    ASSERT_TRUE(units->locate(QStringLiteral("CODE;UOM"), {Value("B2"), Value("BUNCH")}));
    EXPECT_EQ(units->fieldByName(QStringLiteral("RATE"))->asDecimal(), *Decimal::parse(u"0.33333333"));
    ASSERT_TRUE(units->locate(QStringLiteral("CODE"), {Value("N1")}));
    // Compared as text so that all sixteen digits count, the eight after the point included.
    EXPECT_EQ(units->fieldByName(QStringLiteral("REFPRICE"))->asDecimal().toFixedString(),
              QStringLiteral("12345678.12345678"));

    // Selling and purchase prices share one layout, so a column added to one has to be added to
    // the other.
    for (const char* name : {"cdsSellingPrice", "cdsPurchasePrice"}) {
        SCOPED_TRACE(name);
        auto prices = reportDataSet(report, name);
        EXPECT_EQ(prices->fieldNames(),
                  (QStringList{"DTLKEY", "CODE", "SEQ", "PRICETAG", "TAGTYPE", "COMPANY", "UOM", "QTY", "StockValue",
                               "Discount", "DateFrom", "DateTo", "NOTE", "SUPPLIERITEMCODE"}));
        EXPECT_EQ(prices->fieldByName(QStringLiteral("StockValue"))->dataType(), FieldType::Fixed);
        EXPECT_EQ(prices->fieldByName(QStringLiteral("StockValue"))->size(), 8);
        EXPECT_EQ(prices->fieldByName(QStringLiteral("DateFrom"))->dataType(), FieldType::Date);
    }
    auto selling = reportDataSet(report, "cdsSellingPrice");
    // 101 is the row with a tag, a discount and a start date; 102 below is its counterpart by
    // company, without tag and date.
    ASSERT_TRUE(selling->locate(QStringLiteral("DTLKEY"), {Value(101)}));
    EXPECT_EQ(selling->fieldByName(QStringLiteral("StockValue"))->asDecimal(), *Decimal::parse(u"2.4"));
    EXPECT_EQ(selling->fieldByName(QStringLiteral("Discount"))->asString(), QStringLiteral("5%"));
    EXPECT_EQ(selling->fieldByName(QStringLiteral("DateFrom"))->asDate(), QDate(2024, 1, 1));
    EXPECT_EQ(selling->fieldByName(QStringLiteral("PRICETAG"))->asString(), QStringLiteral("RETAIL"));
    EXPECT_EQ(selling->fieldByName(QStringLiteral("SEQ"))->asInteger(), 1);
    ASSERT_TRUE(selling->locate(QStringLiteral("DTLKEY"), {Value(102)}));
    // The missing values must arrive as null, not as an empty text or some default date.
    EXPECT_TRUE(selling->fieldByName(QStringLiteral("DateFrom"))->isNull());
    EXPECT_TRUE(selling->fieldByName(QStringLiteral("PRICETAG"))->isNull());
    EXPECT_EQ(selling->fieldByName(QStringLiteral("COMPANY"))->asString(), QStringLiteral("C1"));
    EXPECT_EQ(selling->fieldByName(QStringLiteral("TAGTYPE"))->asString(), QStringLiteral("C")); // by company
    // Goes back from 102 to a row before it, so locate has to search from the start and not from
    // the cursor.
    ASSERT_TRUE(selling->locate(QStringLiteral("DTLKEY"), {Value(101)}));
    EXPECT_EQ(selling->fieldByName(QStringLiteral("TAGTYPE"))->asString(), QStringLiteral("T")); // by price tag
}

// The listings read the binary packets ("Data"); they must hold every column and value of
// the XML ones, nulls and empty texts apart.
TEST_F(ReportTest, BinaryDataHoldsWhatXmlDataHolds)
{
    const Variant report = calculate(m_app, Listing().prices(true, true));
    // Both packets are taken from the same dataset after one calculation, so any difference comes
    // from the format and not from the rows.
    for (const char* name : {"cdsMain", "cdsUOM", "cdsSellingPrice", "cdsPurchasePrice"}) {
        SCOPED_TRACE(name);
        const Variant dataSet =
            report.get(QStringLiteral("DataSets")).call(QStringLiteral("Find"), {QString::fromLatin1(name)});
        const Variant binary = dataSet.get(QStringLiteral("Data"));
        // These two checks stop the test, as loading something other than a binary packet would
        // make the comparison below meaningless.
        ASSERT_EQ(binary.type(), Variant::Type::Bytes);
        ASSERT_TRUE(isBinaryPacket(binary.toBytes()));
        auto fromXml = loadPacket(dataSet.get(QStringLiteral("XMLData")));
        auto fromBinary = loadPacket(binary);
        // Two empty datasets would compare equal and prove nothing.
        EXPECT_GT(fromXml->recordCount(), 0);
        // Each side is saved again in the same XML form, so a single text comparison covers
        // columns, row order, values and nulls.
        EXPECT_EQ(saveToPacket(*fromBinary, PacketFormat::XmlIndented).toStdString(),
                  saveToPacket(*fromXml, PacketFormat::XmlIndented).toStdString());
        // Checks the types field by field as well, so a difference names the column concerned.
        for (const FieldDef& def : fromXml->fieldDefs())
            EXPECT_EQ(fromBinary->fieldByName(def.name)->dataType(), def.type) << def.name.toStdString();
    }
}

// One report object is used throughout, and each step builds on the parameters left by the one
// before, so the steps cannot be reordered freely.
TEST_F(ReportTest, ParametersKeepTheirKindAndTheReportItsOrder)
{
    const Variant report = m_app.get(QStringLiteral("RptObjects")).call(QStringLiteral("Find"), {"Stock.Item.RO"});
    const Variant params = report.get(QStringLiteral("Params"));
    // Fetched before any calculation and kept to the end; the later reads through it must show the
    // newest rows.
    const Variant main = report.get(QStringLiteral("DataSets")).call(QStringLiteral("Find"), {"cdsMain"});
    EXPECT_TRUE(errorOf([&] { main.get(QStringLiteral("XMLData")); }).contains(QStringLiteral("CalculateReport")));

    const Variant dateFrom = params.call(QStringLiteral("Find"), {"DateFrom"});
    EXPECT_EQ(dateFrom.get(QStringLiteral("AsDate")).toDateSerial(), -700000.0); // open until set
    dateFrom.put(QStringLiteral("AsDate"), Variant::fromDate(QDate(2024, 2, 29)));
    EXPECT_EQ(dateFrom.get(QStringLiteral("AsDate")).toDateTime().date(), QDate(2024, 2, 29));
    // The error has to name the parameter's own kind, "date" here and "boolean" for AllItem below,
    // not the kind that was tried.
    EXPECT_TRUE(errorOf([&] { dateFrom.put(QStringLiteral("AsBoolean"), true); }).contains(QStringLiteral("date")));
    EXPECT_TRUE(errorOf([&] {
                    params.call(QStringLiteral("Find"), {"AllItem"}).put(QStringLiteral("AsBlob"), "x");
                }).contains(QStringLiteral("boolean")));
    // All three calls sit in one lambda, so the test passes whether the bad packet is refused when
    // it is put or when the report is calculated.
    EXPECT_FALSE(
        errorOf([&] {
            params.call(QStringLiteral("Find"), {"SelectCategory"}).put(QStringLiteral("AsBoolean"), true);
            params.call(QStringLiteral("Find"), {"ItemCategoryData"}).put(QStringLiteral("AsBlob"), "<no packet");
            report.call(QStringLiteral("CalculateReport"));
        }).isEmpty());

    // The datasets obtained before a calculation show the next calculation's rows.
    params.call(QStringLiteral("Find"), {"SelectCategory"}).put(QStringLiteral("AsBoolean"), false);
    // The broken packet is still in ItemCategoryData but must be ignored while SelectCategory is
    // false. The same holds for the DateFrom of 29 February 2024 set above: it would exclude A1,
    // yet all five items are expected because SelectDate was not switched on.
    report.call(QStringLiteral("CalculateReport"));
    EXPECT_EQ(columnTexts(*loadPacket(main.get(QStringLiteral("XMLData"))), QStringLiteral("Code")).size(), 5);

    // The server's own additions: items by code when AllItem is false, and their
    // categories when HasCategory is set.
    params.call(QStringLiteral("Find"), {"AllItem"}).put(QStringLiteral("AsBoolean"), false);
    // Takes one code per line, the form selectionText builds for the other selectors.
    params.call(QStringLiteral("Find"), {"ItemData"}).put(QStringLiteral("AsBlob"), "B2\r\nO'NEIL-1\r\n");
    params.call(QStringLiteral("Find"), {"HasCategory"}).put(QStringLiteral("AsBoolean"), true);
    report.call(QStringLiteral("CalculateReport"));
    EXPECT_EQ(columnTexts(*loadPacket(main.get(QStringLiteral("XMLData"))), QStringLiteral("Code")),
              (QStringList{"B2", "O'NEIL-1"}));
    // Both rows come from B2: O'NEIL-1 is in neither category, as the two-category case of the
    // first test shows.
    EXPECT_EQ(reportCodes(report, "cdsCategory", "CATEGORY"), (QStringList{"FRESH", "IMPORT"}));
}

} // namespace
} // namespace gpc::test
