#pragma once

#include "platform/dataset/dataset.h"

#include <QWidget>
#include <functional>

class QCheckBox;
class QToolButton;

namespace gpc {

class LookupComboBox;
class TfmRecordSelector;
class TLookupView;

// An embeddable frame that narrows a listing to one code or a set of codes of a lookup
// list: a check box that switches the filter on, a lookup combo box for one code, and a
// "..." button that opens the record selector dialog to mark many. The picked codes live
// in the frame's own one-column selection table and reach the host as the Selection text
// (GetData: one code a line, each followed by CR LF) or as the table's XML data packet
// (GetXMLData).
//
// Host calling order: construct; bind the drop-down view and the lookup list
// (SetGridView or bindLookup) in the window's decoration step; when a listing is built,
// read isTicked() and GetData or GetXMLData.
class TfrRecordSelector : public QWidget, private DataSetObserver {
    Q_OBJECT
public:
    using NotifyEvent = std::function<void(QObject* sender)>;

    explicit TfrRecordSelector(QWidget* parent = nullptr);
    ~TfrRecordSelector() override;

    // --- controls ------------------------------------------------------------------------
    QCheckBox* edSelect;
    LookupComboBox* edCode;
    QToolButton* btnMore;
    TfmRecordSelector* F = nullptr; // the dialog while it is open

    // --- properties ----------------------------------------------------------------------
    // True when no filter applies: the box is unticked or nothing is selected.
    bool AllRecords();
    // The selection table after it has taken over the combo box's typed or picked code.
    gpc::DataSet* DataSet();
    QString FrameCaption() const { return FFrameCaption; }
    void setFrameCaption(const QString& caption) { FFrameCaption = caption; }
    QString SelectorCaption() const;
    void setSelectorCaption(const QString& caption);
    // What the combo box shows. Setting it takes one code, or an XML selection packet
    // (a text starting with "<?xml", in any case) as GetXMLData gives it.
    QString Text() const;
    void setText(const QString& value);
    NotifyEvent OnChange() const { return FOnChange; }
    void setOnChange(NotifyEvent handler) { FOnChange = std::move(handler); }
    bool isTicked() const;

    gpc::DataSet* lookupDataSet() const { return lcdsData; }
    void setLookupDataSet(gpc::DataSet* lookup) { lcdsData = lookup; }
    QString KeyField() const { return FKeyField; }
    void setKeyField(const QString& keyField) { FKeyField = keyField; }
    // Position of the key column in the selection table, as the last GetData found it.
    int keyColumnIndex() const { return iIndex; }

    // --- operations ----------------------------------------------------------------------
    // Makes the view the combo box's drop-down (its own grid is built from it); the edit
    // shows the text of listColumn (default: the view's first column) of a picked row.
    void SetGridView(const TLookupView& view, const QString& listColumn = QString());
    const TLookupView* gridView() const { return m_view; }
    // The whole decoration step for one frame: view, code column, lookup list, key field.
    void bindLookup(const TLookupView& view, const QString& codeColumn, gpc::DataSet* lookup,
                    const QString& keyField = QStringLiteral("Code"));
    // The codes selected, in the selection's order; none when every record is.
    QStringList Codes();
    // Selects these codes (ticked when there are any) and returns those the lookup list
    // lacks, which are left out; when it lacks every one they stay, so that the selector
    // selects nothing rather than every record.
    QStringList setCodes(const QStringList& codes);
    // AData becomes the Selection text (the codes, each ending in CR LF); Sender is not read.
    void GetData(QObject* Sender, QString& AData);
    // AData becomes the XML data packet of the selection table; Sender is not read.
    void GetXMLData(QObject* Sender, QString& AData);

    // --- handlers ------------------------------------------------------------------------
    void btnMoreClick();
    void edSelectPropertiesEditValueChanged();
    void edCodePropertiesEditValueChanged();

protected:
    // Shows the selection table in the combo box and raises OnChange.
    void ShowSelection();
    // Gives the selection table its one column: Code, a string of width 20, indexed.
    void shapeCodeTable();

    QString FFrameCaption;
    int iIndex = -1;
    NotifyEvent FOnChange;
    gpc::DataSet FDataSet;
    QString FKeyField;
    gpc::DataSet* lcdsData = nullptr;

private:
    void dataSetEvent(gpc::DataSet& dataSet, DataEvent event) override;
    void DataSetAfterClose();
    void edCodePicked();
    void edCodeEdited();
    QString ownerCaption() const;

    const TLookupView* m_view = nullptr;
};

// The four selectors of the system: each fixes its lookup list, key field and captions.
// Their lookup list is the one the lookup-view repository's view shows (hosts may set it
// again in their decoration step).
class TfrSTCategorySelector : public TfrRecordSelector {
    Q_OBJECT
public:
    explicit TfrSTCategorySelector(QWidget* parent = nullptr);
};

class TfrSTGroupSelector : public TfrRecordSelector {
    Q_OBJECT
public:
    explicit TfrSTGroupSelector(QWidget* parent = nullptr);
};

class TfrSTPriceTagSelector : public TfrRecordSelector {
    Q_OBJECT
public:
    explicit TfrSTPriceTagSelector(QWidget* parent = nullptr);
};

class TfrTaxSelector : public TfrRecordSelector {
    Q_OBJECT
public:
    explicit TfrTaxSelector(QWidget* parent = nullptr);
};

} // namespace gpc
