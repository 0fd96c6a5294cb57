// Golden cases: documents shaped as word processors save them (samples/NAME.rtf), with
// their plain text (NAME.txt, whose line feeds stand for CR LF) and, for some, their
// HTML (NAME.html).
#include "platform/richtext/richtext.h"

#include "qstring_printer.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using gpc::RichTextStatus;

QByteArray readSample(const QString& name)
{
    QFile file(QStringLiteral(GPC_RICHTEXT_SAMPLES "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "cannot read sample " << name.toStdString();
    return file.readAll();
}

QString withCrLf(const QByteArray& utf8)
{
    return QString::fromUtf8(utf8).replace(u'\n', QStringLiteral("\r\n"));
}

// The names of the samples that have a file with the given extension.
std::vector<std::string> sampleNames(const QString& extension)
{
    std::vector<std::string> names;
    const QDir dir(QStringLiteral(GPC_RICHTEXT_SAMPLES));
    for (const QString& file : dir.entryList({QStringLiteral("*.") + extension}, QDir::Files, QDir::Name))
        names.push_back(file.chopped(extension.size() + 1).toStdString());
    return names;
}

class RichTextSample : public testing::TestWithParam<std::string> {
protected:
    QString name() const { return QString::fromStdString(GetParam()); }
};

TEST_P(RichTextSample, ReducesToItsPlainText)
{
    const QByteArray rtf = readSample(name() + QStringLiteral(".rtf"));
    const QString expected = withCrLf(readSample(name() + QStringLiteral(".txt")));

    RichTextStatus status = RichTextStatus::Abandoned;
    EXPECT_EQ(gpc::richTextToPlainText(rtf, &status), expected);
    EXPECT_EQ(status, RichTextStatus::Complete);

    // Saved on Windows the same file has CR LF line ends, which are not text either.
    QByteArray withCrLfEnds = rtf;
    withCrLfEnds.replace("\n", "\r\n");
    EXPECT_EQ(gpc::richTextToPlainText(withCrLfEnds), expected);

    // A note that arrives as text reads the same as its bytes.
    EXPECT_EQ(gpc::richTextToPlainText(QString::fromLatin1(rtf)), expected);
}

INSTANTIATE_TEST_SUITE_P(Samples, RichTextSample, testing::ValuesIn(sampleNames(QStringLiteral("rtf"))),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

class RichTextHtmlSample : public RichTextSample {};

TEST_P(RichTextHtmlSample, ShowsAsHtml)
{
    const QByteArray rtf = readSample(name() + QStringLiteral(".rtf"));
    EXPECT_EQ(gpc::richTextToHtml(rtf), QString::fromUtf8(readSample(name() + QStringLiteral(".html"))));
}

INSTANTIATE_TEST_SUITE_P(Samples, RichTextHtmlSample, testing::ValuesIn(sampleNames(QStringLiteral("html"))),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace
