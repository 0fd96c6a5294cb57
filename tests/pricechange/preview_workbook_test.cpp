#include "pricechange/import/price_list.h"
#include "pricechange/window/preview_workbook.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace gpc;

// What the workbook holds reads back as the rows were: codes and discounts as text (a
// leading zero, a percent), amounts as numbers, dates as dates, characters XML must escape,
// spaces at the ends of a text.
TEST(PreviewWorkbook, ReadsBackAsWritten)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("preview.xlsx"));
    PreviewWorkbookWriter writer(path, true);
    writer.write({"uom", "0012", "PCS", "1", {}, {}, "ref-price", "2.5", "2.75", {}});
    writer.write({"cust", "A&B <x>", " BOX ", {}, "C1", "11", "cust-disc", "", "10%", "below-margin"});
    writer.write({"cust", "A1", "PCS", {}, "C1", "12", "cust-date-to", "", "2026-12-31", {}});
    writer.write({"note", "A1", {}, {}, {}, {}, "note", "old", "new", {}});
    writer.finish();

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().startsWith("PK")) << "a zip";
    const PriceList list = readPriceListFile(path);
    ASSERT_EQ(list.header, (QStringList{"code", "uom", "company", "dtlkey", "ref-price", "cust-disc", "cust-date-to"}));
    ASSERT_EQ(list.rows.size(), 3u) << "the note row is no price";
    EXPECT_EQ(list.rows[0].cells, (QStringList{"0012", "PCS", "", "", "2.75"}));
    EXPECT_TRUE(list.rows[0].isBareNumber(4));
    EXPECT_EQ(list.rows[1].cells, (QStringList{"A&B <x>", " BOX ", "C1", "11", "", "10%"}));
    EXPECT_FALSE(list.rows[1].isBareNumber(5)) << "a discount is text";
    EXPECT_EQ(list.rows[2].cells.value(6), QStringLiteral("2026-12-31"));
    EXPECT_EQ(list.rows[2].line, 4);
}

// A sheet holds 1,048,576 rows: a preview longer than that is refused, naming the way out,
// and leaves no file.
TEST(PreviewWorkbook, APreviewLongerThanASheetIsRefused)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.xlsx"));
    PreviewWorkbookWriter writer(path, false);
    const PreviewRow row{"uom", "A1", "PCS", "1", {}, {}, "ref-price", "1", "2", {}};
    for (int i = 1; i < 1048576; ++i)
        writer.write(row);
    try {
        writer.write(row);
        ADD_FAILURE() << "no error past the last row";
    } catch (const AppError& e) {
        EXPECT_TRUE(e.message().endsWith(QStringLiteral("the preview has more than 1,048,575 rows, the most a "
                                                        "workbook's sheet holds; save it as CSV")))
            << e.message().toStdString();
    }
    EXPECT_FALSE(QFile::exists(path));
}
