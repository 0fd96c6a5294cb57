#pragma once

#include <QPointer>
#include <QStyledItemDelegate>
#include <functional>

namespace gpc {

// The cell editors of the options grid. TYPE gets a fixed drop-down list; CONTENT gets
// the editor of the row's TYPE (spin editor, date editor, pop-up memo, file-loading
// editor, else multi-line text); other columns a plain line. An editor whose value the
// user did not change writes nothing back, so opening and leaving a cell does not put
// the row into edit mode.
class OptionsDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    OptionsDelegate(int typeColumn, int contentColumn, QObject* parent = nullptr);

    // The bytes of a row's CONTENT, for what a Blob or Icon cell shows.
    void setContentBytes(std::function<QByteArray(int row)> bytes) { m_contentBytes = std::move(bytes); }
    // Loads a chosen file into the current row's CONTENT (the file-loading editor).
    void setFileLoader(std::function<void(const QString& path)> loader) { m_loadFile = std::move(loader); }

    // The TYPE values, as the drop-down list offers them.
    static const QStringList& optionTypes();
    // Whether CONTENT of a row of this TYPE is edited by loading a file.
    static bool isFileType(const QString& type);
    // What a Blob or Icon cell shows for its bytes.
    static QString blobSummary(const QByteArray& bytes);

    // The editor open in the grid, if any.
    QWidget* openEditor() const { return m_open; }
    // Writes the open editor's value to the row (when the user changed it) and closes it.
    void commitAndClose();
    // Closes the open editor without writing its value.
    void revertAndClose();

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString typeOf(const QModelIndex& index) const;
    QWidget* createContentEditor(QWidget* parent, const QModelIndex& index) const;

    int m_typeColumn;
    int m_contentColumn;
    std::function<QByteArray(int)> m_contentBytes;
    std::function<void(const QString&)> m_loadFile;
    mutable QPointer<QWidget> m_open;
};

} // namespace gpc
