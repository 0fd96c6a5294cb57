// The program's file dialogs list a folder without opening the files in it: a company
// file opened and closed by this process would lose the locks SQLite holds on it. Watched
// with inotify while the dialog shows the folder the company lies in.
#include "platform/widgets/file_dialogs.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

// The opens of the files of a folder that inotify reports, while `show` runs.
int opensWhile(const QString& folder, const std::function<void()>& show)
{
    const int watch = inotify_init1(IN_NONBLOCK);
    EXPECT_GE(watch, 0);
    inotify_add_watch(watch, QFile::encodeName(folder).constData(), IN_OPEN | IN_ACCESS);
    show();
    int opens = 0;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = read(watch, buffer, sizeof buffer)) > 0;) {
        for (char* p = buffer; p < buffer + n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(p);
            if (e->len > 0 && (e->mask & (IN_OPEN | IN_ACCESS)))
                ++opens;
            p += sizeof(inotify_event) + e->len;
        }
    }
    close(watch);
    return opens;
}

// Shows the dialog that `open` brings up until the folder's files are listed (and a moment
// longer, for what lists them in the background), then cancels it.
void listThenCancel(const QString& folder, const std::function<void()>& open)
{
    QTimer::singleShot(0, [folder] {
        QElapsedTimer timer;
        timer.start();
        QFileDialog* dialog = nullptr;
        while (timer.elapsed() < 5000) {
            QApplication::processEvents();
            dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                continue;
            const auto* model = dialog->findChild<QFileSystemModel*>();
            if (model && model->rowCount(model->index(folder)) >= 3)
                break;
        }
        ASSERT_NE(dialog, nullptr);
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 300)
            QApplication::processEvents();
        dialog->reject();
    });
    open();
}

TEST(FileDialogs, ListAFolderWithoutOpeningItsFiles)
{
    QTemporaryDir dir;
    // A company file (SQLite's header), a file of no known kind and one named for a kind.
    for (const char* name : {"company.db", "unknown", "notes.txt"}) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("SQLite format 3\0", 16) + QByteArray(4080, '\0'));
    }
    const int ours = opensWhile(dir.path(), [&] {
        listThenCancel(dir.path(), [&] {
            gpc::chooseFileToSave(nullptr, QStringLiteral("Export Preview"), dir.filePath(QStringLiteral("p.csv")),
                                  QStringLiteral("All files (*)"));
        });
        listThenCancel(dir.path(), [&] {
            gpc::chooseFileToRead(nullptr, QStringLiteral("Options"), dir.path(), QStringLiteral("All files (*)"));
        });
    });
    EXPECT_EQ(ours, 0);

    // Qt's own dialog, as the program used it, reads files to tell their types: the watch
    // sees that.
    const int plain = opensWhile(dir.path(), [&] {
        listThenCancel(dir.path(), [&] {
            QFileDialog::getSaveFileName(nullptr, QStringLiteral("Export Preview"),
                                         dir.filePath(QStringLiteral("p.csv")), QStringLiteral("All files (*)"),
                                         nullptr, QFileDialog::DontUseNativeDialog);
        });
    });
    EXPECT_GT(plain, 0);
}

} // namespace
