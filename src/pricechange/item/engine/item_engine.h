#pragma once

#include "platform/apperror.h"
#include "platform/dataset/dataset.h"
#include "pricechange/common/change_summary.h"
#include "pricechange/common/history_line.h"
#include "pricechange/common/imported_values.h"
#include "pricechange/common/margin_guard.h"
#include "pricechange/common/operation_host.h"
#include "pricechange/common/posting_messages.h"
#include "pricechange/common/update_only.h"
#include "pricechange/item/engine/item_settings.h"
#include "server/variant.h"

namespace gpc {

// The by-item workspace and its three operations: the listing, the change run and the
// posting. It owns the four workspace datasets and talks to the accounting server only
// through its own application object; windows and the command line drive it with a
// settings value that mirrors the window's controls.
class ItemPriceEngine {
public:
    // comServer: the window's own application object ("Corlex.BizApp").
    explicit ItemPriceEngine(Variant comServer);
    ItemPriceEngine(const ItemPriceEngine&) = delete;
    ItemPriceEngine& operator=(const ItemPriceEngine&) = delete;

    // Workspace datasets, linked after the first listing: the units and price rows follow
    // the current item.
    DataSet MainDataSet;
    DataSet cdsUOM;
    DataSet cdsCustomerPrice;
    DataSet cdsSupplierPrice;
    DataSource dsMain{&MainDataSet};
    DataSource dsUOM{&cdsUOM};
    DataSource dsCustomerPrice{&cdsCustomerPrice};
    DataSource dsSupplierPrice{&cdsSupplierPrice};

    const Variant& comServer() const { return m_comServer; }

    // Runs `walk`, which moves through the workspace, with its grids held still (they do
    // not follow the walk); the current item comes back afterwards.
    void walkWorkspace(const std::function<void()>& walk);
    const Variant& reportObject() const { return lRptObject; }

    // "Get Stock Items List": fills the workspace with the selected items (all marked),
    // their units, price rows and notes. Replaces the whole workspace. The report it reads
    // them from is released once its last packet is read (reportObject() is then empty).
    void list(const ItemSelection& selection, OperationHost& host);

    // Fills the stock item report's 25 parameters (the category rows are fetched first
    // when the category selector is ticked) into lRptObject.
    void SpoolParameter(const ItemSelection& selection);

    // "Change": recomputes the ticked fields of every marked item from its listed values
    // and, with "Record Change History", rebuilds its note. Returns the number of customer
    // price rows left unchanged because "Base On Ref Cost" found no unit row for them.
    //
    // With a minimum margin, every selling price of a marked item that the posting would
    // write changed (new value not its listed one) and below its unit's current reference
    // cost plus the margin is flagged, and the item is unmarked: marking is per item, so
    // the item is held back whole (values and note) until the user marks it again. Items
    // the guard held are marked again at the start of the next run, which judges them
    // anew. Units without a reference cost above zero flag nothing.
    int change(const ItemChangeSettings& settings, OperationHost& host);

    // Values a price list brought (see ImportedValues): the next change runs write them.
    // A listing clears them.
    void setImportedValues(ImportedValues values) { m_imported = std::move(values); }
    const ImportedValues& importedValues() const { return m_imported; }

    // What the last change run did: the values it computed and the guard's flags; empty
    // after a listing.
    const ChangeSummary& changeSummary() const { return m_summary; }
    const MarginFlags& marginFlags() const { return m_marginFlags; }
    // The codes of the items the guard unmarked in the last run.
    const QStringList& heldItems() const { return m_heldItems; }
    // Whether a value of the row at a position of a workspace table (cdsUOM or
    // cdsCustomerPrice) was flagged by the guard.
    bool isFlagged(PriceLevel level, DataSet& rows, int position, PriceFieldId id) const;

    // "Post To A/c": writes the ticked fields and notes of every marked item into the
    // server, one document per item; items the server no longer knows are skipped. An
    // item whose server values no longer match the listing (someone changed it since) is
    // left unsaved; the run goes on with the others, ends with a message naming them
    // instead of "Record Successfully Updated", and returns their codes.
    // The message ends with the counts of items and values written and skipped. journal:
    // where the run records each value it writes, old and new, before each item's save
    // (null: nowhere).
    QStringList post(const ItemChangeSettings& settings, OperationHost& host, PostingJournal* journal = nullptr);
    // What the last posting wrote and left, as its message counts them.
    const PostingCounts& lastPosting() const { return m_lastPosting; }

    // What "Post To A/c" would write now: the marked items, and per field (command-line
    // name, or "note") the number of values, in table order.
    using PostingPreview = gpc::PostingPreview;
    PostingPreview preview(const ItemChangeSettings& settings);

    // The price calculator's per-amount operation.
    static double GetNewPrice(const ItemChangeSettings& settings, double amount);

    // The filters the "Update Only with" box puts on the unit and price rows; raises
    // ChangeRunError for a rate that is not a number or a missing type. Empty when the
    // box is not ticked.
    using UpdateOnlyFilter = gpc::UpdateOnlyFilter;
    static UpdateOnlyFilter parseUpdateOnly(const ItemChangeSettings& settings);

    // Raises ChangeRunError for settings a change run must not write: a discount longer
    // than the server keeps, or a validity that ends before it starts, each when its
    // boxes would write it.
    static void checkSettings(const ItemChangeSettings& settings);

    // Whether a run walks the rows of a level (units always; customer rows with their list
    // in Step 1; supplier rows with "Supplier Price" ticked), and the fields it writes there.
    static bool walksRows(const ItemChangeSettings& settings, PriceLevel level);
    static std::vector<const PriceField*> writtenFields(const ItemChangeSettings& settings, PriceLevel level);

private:
    static bool orderedByUniqueCode(const DataSet& items);
    static void selectItems(DataSet& mainTable, const ItemSelection& selection, DataSet& out);
    void fetchNotes(DataSet& items, QHash<QString, QString>& notes, ProgressSink& progress) const;

public:
    struct ChangeContext;

private:
    void changeItem(ChangeContext& run);
    void guardItem(ChangeContext& run);
    void clearRunResults();

    Variant m_comServer;
    Variant lRptObject;
    HistoryLineBuilder m_history;
    PostingCounts m_lastPosting;
    ChangeSummary m_summary;
    MarginFlags m_marginFlags;
    QStringList m_heldItems;
    ImportedValues m_imported;
};

} // namespace gpc
