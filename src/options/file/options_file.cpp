/*
 * Keeps named option texts as records of a dataset stored in an XML file. No state is held between
 * calls: a read or a write loads the whole file, narrows it to one description with a filter, and
 * a write then saves the whole dataset back. Saving goes through a temporary file, and failures to
 * create the folder or write the file are raised as OptionsError.
 */
#include "options/file/options_file.h"

#include "platform/dataset/datapacket.h"
#include "platform/dataset/dataset.h"
#include "util/filtered_data.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

namespace gpc {

namespace {

// Loads the file, or leaves the dataset closed when there is no file yet.
bool loadIfPresent(DataSet& ds, const QString& fileName)
{
    if (!QFileInfo::exists(fileName))
        return false;
    loadFromFile(ds, fileName);
    return true;
}

// Both sides are put in upper case, so "Margin" also finds a record named "MARGIN". Callers remove
// the filter again when done.
void filterOn(DataSet& ds, const QString& description)
{
    ds.applyFilter(QStringLiteral("Upper(Description)=") + QuotedStr(description.toUpper()));
}

void writeAtomically(const QString& fileName, const QByteArray& bytes)
{
    const QFileInfo info(fileName);
    if (!QDir().mkpath(info.absolutePath()))
        throw OptionsError(QStringLiteral("Cannot create the folder \"%1\"").arg(info.absolutePath()));
    // The new content goes to a temporary file in the same folder, which is flushed and
    // then renamed over the old one: a crash or a full disk never leaves half a file.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw OptionsError(QStringLiteral("Cannot write \"%1\": %2").arg(fileName, file.errorString()));
    // A short write skips the commit. Without a commit QSaveFile discards its temporary file, and
    // the old content stays in place.
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw OptionsError(QStringLiteral("Cannot write \"%1\": %2").arg(fileName, file.errorString()));
}

} // namespace

QString OptionsFileName()
{
    return QStringLiteral("Common/CorlexGlbPriceChangeOptions");
}

void CreateOptionsDataSet(DataSet& dataSet)
{
    dataSet.close();
    dataSet.clearFieldDefs();
    dataSet.addFieldDef(QStringLiteral("SEQ"), FieldType::Integer);
    dataSet.addFieldDef(QStringLiteral("TYPE"), FieldType::String, 10);
    dataSet.addFieldDef(QStringLiteral("DESCRIPTION"), FieldType::String, 200);
    dataSet.addFieldDef(QStringLiteral("CONTENT"), FieldType::Blob);
    dataSet.createDataSet();
}

// A missing file, a missing record and a record with empty content all give an empty string, so a
// caller cannot tell them apart.
QString ReadOption(const QString& fileName, const QString& description)
{
    DataSet ds;
    if (!loadIfPresent(ds, fileName))
        return QString();
    filterOn(ds, description);
    ds.first();
    const QString content = ds.isEmpty() ? QString() : ds.fieldByName(QStringLiteral("Content"))->asString();
    ds.removeFilter();
    return content;
}

void WriteOption(const QString& fileName, const QString& description, const QString& value, const QString& optionType)
{
    DataSet ds;
    if (!loadIfPresent(ds, fileName))
        CreateOptionsDataSet(ds);
    ds.setLogChanges(false);
    filterOn(ds, description);
    ds.first();
    if (ds.isEmpty()) {
        // The filter has to go before the numbers are read: with it on, no record would be visible
        // and the next number would always come out as 1.
        ds.removeFilter();
        const std::optional<int> seq = NextFreeNumber(ds, QStringLiteral("Seq"));
        ds.append();
        if (seq)
            ds.fieldByName(QStringLiteral("Seq"))->setAsInteger(*seq);
        ds.fieldByName(QStringLiteral("Type"))->setAsString(optionType);
        ds.fieldByName(QStringLiteral("Description"))->setAsString(description);
        ds.fieldByName(QStringLiteral("Content"))->setAsString(value);
    } else {
        // An existing record keeps its number, type and spelling of the description; optionType
        // matters only for a new one.
        ds.edit();
        ds.fieldByName(QStringLiteral("Content"))->setAsString(value);
    }
    ds.post();
    ds.removeFilter();
    SaveDataSetToXmlFile(ds, fileName);
}

void SaveDataSetToXmlFile(DataSet& dataSet, const QString& fileName)
{
    dataSet.mergeChangeLog();
    const QByteArray xml = saveToPacket(dataSet, PacketFormat::XmlIndented);
    QString target = fileName;
    if (target.trimmed().isEmpty()) {
        const QFileInfo self(QCoreApplication::applicationFilePath());
        // Without a name, the file goes beside the program under its name less the last suffix:
        // tool.exe gives tool.
        target = self.absoluteDir().filePath(self.completeBaseName());
    }
    writeAtomically(target, xml);
}

// Gives the lowest unused number from 1 to 99999, or nothing when all are taken, so gaps are
// filled: 1, 2 and 4 give 3. Numbers are compared as text, and the empty piece after the last line
// break matches none of them.
std::optional<int> NextFreeNumber(DataSet& dataSet, const QString& fieldName)
{
    const QStringList taken = ColumnText(dataSet, fieldName).split(QStringLiteral("\r\n"));
    const QSet<QString> used(taken.begin(), taken.end());
    for (int i = 1; i <= 99999; ++i) {
        if (!used.contains(QString::number(i)))
            return i;
    }
    return std::nullopt;
}

// Covers only the records the current filter lets through and leaves the dataset at its end, so
// the caller's position is lost.
QString ColumnText(DataSet& dataSet, const QString& fieldName)
{
    Field* field = dataSet.fieldByName(fieldName);
    QString text;
    for (dataSet.first(); !dataSet.eof(); dataSet.next())
        text += field->asString() + QStringLiteral("\r\n");
    return text;
}

} // namespace gpc
