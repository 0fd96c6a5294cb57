/*
 * Checks programFilePath against small folder trees made on disk. Each case gets a fresh temporary
 * root, its files are created there, the program folder is made, and the returned path is compared
 * with the expected one. The table's paths are all relative to that root, so "usr/bin" here is
 * never the machine's own.
 */
#include "app/program_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace gpc {
namespace {

// The user guide and the history text are found beside the program in a build tree and in
// the documentation folder of an installed program; where neither has one, the build
// tree's place is named.
TEST(ProgramFiles, FoundBesideTheProgramOrInTheInstalledDocumentationFolder)
{
    struct Case {
        const char* what;
        const char* relative;
        std::vector<const char*> files; // made under a fresh folder
        const char* programDir;
        const char* expected;
    };
    // In the documentation folder the file goes by its bare name: "Common/History.rtf" is expected
    // as "History.rtf" there, but keeps its "Common" part beside the program.
    const Case cases[] = {
        {"the guide in a build tree",
         "docs/user-guide.html",
         {"build/src/app/docs/user-guide.html"},
         "build/src/app",
         "build/src/app/docs/user-guide.html"},
        {"the guide installed",
         "docs/user-guide.html",
         {"usr/share/doc/corlex-price-change/user-guide.html"},
         "usr/bin",
         "usr/share/doc/corlex-price-change/user-guide.html"},
        {"the history installed",
         "Common/History.rtf",
         {"usr/share/doc/corlex-price-change/History.rtf"},
         "usr/bin",
         "usr/share/doc/corlex-price-change/History.rtf"},
        {"beside the program comes first",
         "Common/History.rtf",
         {"usr/bin/Common/History.rtf", "usr/share/doc/corlex-price-change/History.rtf"},
         "usr/bin",
         "usr/bin/Common/History.rtf"},
        {"another package's folder is not looked in",
         "docs/user-guide.html",
         {"usr/share/doc/other/user-guide.html"},
         "usr/bin",
         "usr/bin/docs/user-guide.html"},
        {"nowhere: the build tree's place", "Common/History.rtf", {}, "opt/x/bin", "opt/x/bin/Common/History.rtf"},
    };
    for (const Case& c : cases) {
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        for (const char* file : c.files) {
            const QString path = root.filePath(QString::fromUtf8(file));
            // Opening a file for writing does not make its folders, so they come first. The file
            // stays empty, as the test compares paths and not contents.
            ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        const QString programDir = root.filePath(QString::fromUtf8(c.programDir));
        // The installed cases put no file in usr/bin, so the folder is made here; mkpath also
        // succeeds where it already exists.
        ASSERT_TRUE(QDir().mkpath(programDir));
        EXPECT_EQ(programFilePath(QString::fromUtf8(c.relative), programDir).toStdString(),
                  root.filePath(QString::fromUtf8(c.expected)).toStdString())
            << c.what;
    }
}

} // namespace
} // namespace gpc
