#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gpc::test {

// A company file whose folder or file the user of a child process cannot write, for as
// long as the object lives. The tests may run as root, whom file permissions do not
// stop: withoutRootRights() then runs the child as "nobody", to whom they apply.
class ReadOnlyCompany {
public:
    // Takes away the write permissions: of the folder (folderWritable false) or of the
    // file alone (the folder then open to everybody, so that SQLite can keep its files
    // beside it). Every folder above must let others pass.
    ReadOnlyCompany(const QString& path, bool folderWritable) : m_file(path), m_folder(QFileInfo(path).absolutePath())
    {
        ::chmod(QFile::encodeName(m_folder).constData(), folderWritable ? 0777 : 0555);
        ::chmod(QFile::encodeName(m_file).constData(), 0444);
    }
    ~ReadOnlyCompany()
    {
        ::chmod(QFile::encodeName(m_folder).constData(), 0755);
        ::chmod(QFile::encodeName(m_file).constData(), 0644);
    }
    ReadOnlyCompany(const ReadOnlyCompany&) = delete;
    ReadOnlyCompany& operator=(const ReadOnlyCompany&) = delete;

    // A copy of a program, in a folder others may enter, that the child's user can run:
    // the build tree may lie in a folder only its owner can enter (a home folder of mode
    // 700, a folder made by mktemp -d).
    static QString reachableProgram(const QString& program, const QString& folder)
    {
        const QString copy = QDir(folder).filePath(QFileInfo(program).fileName());
        QFile::remove(copy);
        QFile::copy(program, copy);
        ::chmod(QFile::encodeName(copy).constData(), 0755);
        return copy;
    }

    static void withoutRootRights(QProcess& process)
    {
        if (::geteuid() != 0)
            return;
        process.setChildProcessModifier([] {
            constexpr uid_t nobody = 65534;
            if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
                ::_exit(126);
        });
    }

private:
    QString m_file;
    QString m_folder;
};

} // namespace gpc::test
