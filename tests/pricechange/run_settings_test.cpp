/*
 * Checks that run settings survive being written as JSON and read back, for item runs and for
 * company runs. Settings go through runSettingsJson, the text through parseRunSettings, and the
 * result is compared field by field and then written again to compare the bytes. The kind found in
 * the file tells which half of the result holds the settings. A second test reads hand-written
 * JSON with keys the reader does not know.
 */
#include "pricechange/runfile/run_settings_file.h"

#include <gtest/gtest.h>

using namespace gpc;

// Every choice away from its default survives a file: what is written reads back the same,
// field by field, and writes the same text again.
TEST(RunSettingsFile, EveryChoiceReadsBackAsWritten)
{
    ItemRunSettings items;
    ItemSelection& sel = items.selection;
    sel.stockGroups = {true, {QStringLiteral("FRUIT"), QStringLiteral("VEG")}};
    // The leading zeros show that a code is kept as text; read as a number it would come back as
    // 12.
    sel.categories = {true, {QStringLiteral("0012")}};
    sel.selectDate = true;
    sel.dateFrom = QDate(2025, 1, 31);
    sel.printNonStockControl = false;
    sel.printInActive = false;
    sel.hasSellingPrice = true;
    sel.hasPurchasePrice = true;
    sel.taxes = {true, {QStringLiteral("SR")}};
    sel.customerPriceTags = {true, {QStringLiteral("RETAIL")}};
    sel.supplierPriceTags = {true, {QStringLiteral("WHOLESALE")}};
    ItemChangeSettings& s = items.change;
    // The values are given by position, so reordering the members of this struct would change what
    // is tested here.
    s.calc = {RoundingMethod::Up, 2, QStringLiteral("5%+1"), OutputMode::Reduce, true, true, PriceEnding::Cents95};
    s.disc = QStringLiteral("10%+5%");
    s.dateFrom = QDate(2026, 1, 1);
    s.dateTo = QDate(2026, 12, 31);
    s.fields = PriceFieldSet{PriceFieldId::RefCost, PriceFieldId::CustDisc, PriceFieldId::SuppDateTo};
    s.baseRefCost = true;
    s.updateBy = true;
    s.upType = QStringLiteral("RATE");
    s.upValue = QStringLiteral("12");
    s.updateNote = true;
    s.minMargin = MarginRule::parse(u"12.5");

    const QByteArray json = runSettingsJson(items);
    const RunSettingsFile file = parseRunSettings(json, QStringLiteral("f.json"));
    ASSERT_EQ(file.kind, RunKind::Items);
    // The writer must not produce a key that the reader does not know, so a setting added to one
    // side alone shows up here.
    EXPECT_TRUE(file.unknownKeys.isEmpty()) << file.unknownKeys.join(u',').toStdString();
    const ItemSelection& r = file.items.selection;
    EXPECT_EQ(r.stockGroups.codes, sel.stockGroups.codes);
    EXPECT_TRUE(r.categories.ticked);
    EXPECT_EQ(r.categories.codes, QStringList{QStringLiteral("0012")});
    EXPECT_TRUE(r.selectDate);
    EXPECT_EQ(r.dateFrom, sel.dateFrom);
    // No end date was set above, so it must come back invalid and not as some default day.
    EXPECT_FALSE(r.dateTo.isValid());
    EXPECT_TRUE(r.printStockControl);
    EXPECT_FALSE(r.printNonStockControl);
    EXPECT_FALSE(r.printInActive);
    EXPECT_TRUE(r.hasPurchasePrice);
    EXPECT_EQ(r.supplierPriceTags.codes, sel.supplierPriceTags.codes);
    const ItemChangeSettings& c = file.items.change;
    EXPECT_EQ(c.calc.method, RoundingMethod::Up);
    EXPECT_EQ(c.calc.output, OutputMode::Reduce);
    EXPECT_EQ(c.calc.ending, PriceEnding::Cents95);
    EXPECT_TRUE(c.calc.fiveCentsTicked && c.calc.fiveCentsEnabled);
    EXPECT_EQ(c.fields, s.fields);
    EXPECT_EQ(c.upType, QStringLiteral("RATE"));
    EXPECT_EQ(c.upValue, QStringLiteral("12"));
    ASSERT_TRUE(c.minMargin.has_value());
    EXPECT_EQ(c.minMargin->percent().toString(), QStringLiteral("12.5"));
    // The test ticks this on the selection, while here it is looked for in the change settings.
    EXPECT_TRUE(c.hasSellingPrice);
    EXPECT_TRUE(file.formulaGiven && file.fieldsGiven);
    // Comparing the whole text also covers settings that are not checked one by one above, such as
    // the discount and the supplier dates.
    EXPECT_EQ(runSettingsJson(file.items), json);

    CompanyRunSettings companies;
    companies.selection.type = CompanyType::Supplier;
    companies.selection.pickedCompanies = {QStringLiteral("S1")};
    // A marker text put into data that must stay out of the file; the search for it below would
    // find it if it were written.
    companies.selection.companyList = "never saved";
    companies.change.fields = PriceFieldSet{PriceFieldId::SuppPrice};
    const QByteArray cjson = runSettingsJson(companies);
    EXPECT_FALSE(cjson.contains("never saved"));
    const RunSettingsFile cfile = parseRunSettings(cjson, QStringLiteral("c.json"));
    ASSERT_EQ(cfile.kind, RunKind::Companies);
    EXPECT_EQ(cfile.companies.selection.type, CompanyType::Supplier);
    EXPECT_EQ(cfile.companies.selection.pickedCompanies, companies.selection.pickedCompanies);
    EXPECT_FALSE(cfile.formulaGiven) << "an empty formula is none";
    EXPECT_EQ(runSettingsJson(cfile.companies), cjson);
}

TEST(RunSettingsFile, UnknownKeysAreNamedAndTheRestRead)
{
    const RunSettingsFile file = parseRunSettings(
        R"({"kind":"items","version":1,"formula":"3%","colour":"red","formulae":"x","created":null})", "f.json");
    EXPECT_EQ(file.items.change.calc.formula, QStringLiteral("3%"));
    // The two strange keys are reported without stopping the read, and the formula beside them
    // still arrives. The key created is null here and must not be listed as unknown.
    EXPECT_EQ(file.unknownKeys, (QStringList{QStringLiteral("colour"), QStringLiteral("formulae")}));
    EXPECT_FALSE(file.items.selection.selectDate) << "null is as if left out";
}
