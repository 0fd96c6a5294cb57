#pragma once

#include <QComboBox>
#include <QSize>

namespace gpc {

class DataSet;
class DataSource;
class GridView;
class LookupPopup;

// An editable combo box whose drop-down is a grid over a lookup list. The edit shows the
// list column's text of the row picked; free typing is allowed as well ("edit list").
//
// Besides a value it can show a summary text such as "3 selected". A summary is only
// shown, never a value: value() is empty while it is up, and typing over it or picking a
// row replaces it.
class LookupComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit LookupComboBox(QWidget* parent = nullptr);
    ~LookupComboBox() override;

    // --- drop-down ---------------------------------------------------------------------
    // The grid the drop-down shows; give it its columns, footer and painting.
    GridView* dropDownGrid() const;
    void setListSource(DataSource* source);
    DataSource* listSource() const { return m_source; }
    // Fields that find the row of the current value when the list drops down.
    void setKeyFieldNames(const QString& names);
    QString keyFieldNames() const { return m_keyFieldNames; }
    // The column (by name or field) whose text a picked row puts into the edit.
    void setListColumn(const QString& nameOrField);
    QString listColumn() const { return m_listColumn; }

    // --- value -------------------------------------------------------------------------
    QString text() const;  // what the edit shows, summary included
    QString value() const; // the typed or picked text; empty while a summary is shown
    void setValue(const QString& value);
    void setSummaryText(const QString& text);
    bool showsSummary() const { return m_summary; }
    // Edit list (free typing) or drop-down list (picking only).
    void setEditList(bool on);

    // --- popup -------------------------------------------------------------------------
    void showPopup() override;
    void hidePopup() override;
    bool isPopupVisible() const;
    // Picks a row of the drop-down, as a click on it does.
    void pickRow(int viewRow);

signals:
    // The shown text changed (typing, picking or a setter); raised at once.
    void valueChanged();
    // The list is about to drop down.
    void popupOpening();
    // A row was picked from the list.
    void picked(const QString& value);
    // The user typed in the edit.
    void edited();

private:
    void onTextEdited();
    void showText(const QString& text, bool summary);
    QSize popupSize() const;

    LookupPopup* m_popup;
    DataSource* m_source = nullptr;
    QString m_keyFieldNames;
    QString m_listColumn;
    bool m_summary = false;
    QSize m_userPopupSize;
};

} // namespace gpc
