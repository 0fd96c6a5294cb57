#include "platform/widgets/file_dialogs.h"

#include <QAbstractFileIconProvider>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStyle>

namespace gpc {

namespace {

// Icons and types from what the file system says of a file (a folder, a file, a link)
// and its name, never from its contents.
class NameOnlyIconProvider : public QAbstractFileIconProvider {
public:
    QIcon icon(IconType type) const override
    {
        return QApplication::style()->standardIcon(type == Folder ? QStyle::SP_DirIcon : QStyle::SP_FileIcon);
    }
    QIcon icon(const QFileInfo& info) const override
    {
        return QApplication::style()->standardIcon(info.isDir() ? QStyle::SP_DirIcon : QStyle::SP_FileIcon);
    }
    QString type(const QFileInfo& info) const override
    {
        if (info.isDir())
            return QStringLiteral("Folder");
        const QString suffix = info.suffix();
        return suffix.isEmpty() ? QStringLiteral("File") : suffix.toUpper() + QStringLiteral(" File");
    }
};

// The suffix of a filter's first pattern: "xlsx" of "Excel workbooks (*.xlsx)"; empty for "*".
QString suffixOfFilter(const QString& filter)
{
    static const QRegularExpression pattern(QStringLiteral("\\(\\*\\.(\\w+)"));
    const QRegularExpressionMatch m = pattern.match(filter);
    return m.hasMatch() ? m.captured(1) : QString();
}

// Saving, the file type follows the filter picked: a name typed without a suffix gets the
// filter's, and the name shown changes its suffix with the filter (preview.csv becomes
// preview.xlsx), as the file is written in the kind its suffix names.
void followSuffixOfFilter(QFileDialog& dialog)
{
    QStringList suffixes;
    for (const QString& f : dialog.nameFilters())
        if (const QString s = suffixOfFilter(f); !s.isEmpty())
            suffixes.append(s);
    dialog.setDefaultSuffix(suffixOfFilter(dialog.selectedNameFilter()));
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, suffixes](const QString& filter) {
        const QString suffix = suffixOfFilter(filter);
        dialog.setDefaultSuffix(suffix);
        auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!name || suffix.isEmpty())
            return;
        const QFileInfo typed(name->text());
        if (suffixes.contains(typed.suffix(), Qt::CaseInsensitive))
            name->setText(name->text().chopped(typed.suffix().size()) + suffix);
    });
}

QString run(QWidget* parent, QFileDialog::AcceptMode mode, const QString& caption, const QString& start,
            const QString& filter)
{
    // Our own dialog: a platform's dialog lists the folder in ways we cannot see to.
    NameOnlyIconProvider icons; // outlives the dialog
    QFileDialog dialog(parent, caption, start, filter);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::DontUseCustomDirectoryIcons);
    dialog.setIconProvider(&icons);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (mode == QFileDialog::AcceptSave)
        followSuffixOfFilter(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

} // namespace

QString chooseFileToSave(QWidget* parent, const QString& caption, const QString& suggested, const QString& filter)
{
    return run(parent, QFileDialog::AcceptSave, caption, suggested, filter);
}

QString chooseFileToRead(QWidget* parent, const QString& caption, const QString& folder, const QString& filter)
{
    return run(parent, QFileDialog::AcceptOpen, caption, folder, filter);
}

} // namespace gpc
