#pragma once

#include "platform/apperror.h"
#include "platform/dataset/dataset.h"
#include "pricecalc/rules/price_rules.h"
#include "pricechange/common/change_settings.h"
#include "pricechange/common/change_summary.h"
#include "pricechange/common/code_selection.h"
#include "pricechange/common/history_line.h"
#include "pricechange/common/imported_values.h"
#include "pricechange/common/margin_guard.h"
#include "pricechange/common/operation_host.h"
#include "pricechange/common/posting_messages.h"
#include "pricechange/common/price_fields.h"
#include "pricechange/common/stock_item_report.h"
#include "pricechange/common/update_only.h"
#include "server/variant.h"

#include <QByteArray>
#include <QDate>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace gpc {

// The company-type switch: whose price lists a listing loads.
enum class CompanyType { Customer, Supplier };

// The price-row level of a company type.
PriceLevel priceLevelOf(CompanyType type);

// Step 1 of the by-company window at the moment "Get Stock Items List" is pressed.
// The item range chooses the items whose price rows are listed.
struct CompanySelection : ItemRange {
    CompanyType type = CompanyType::Customer;
    // The lookup list of the chosen type (columns Code, CompanyName, ...) as a data packet;
    // empty: the engine reads it from the server as the lookup lists do.
    QByteArray companyList;
    // The companies picked in the chosen type's selector; none: every company of the list.
    QStringList pickedCompanies;
};

// Steps 2 and 3 of the by-company window at the moment "Change" or "Post To A/c" is pressed.
// The ticked Step 3 boxes are fields of the Customer or the Supplier level ("Cust. Price"
// alone at first); the run applies them by their row names ("price", "disc", ...) to the
// rows as they were listed.
struct CompanyChangeSettings : ChangeSettings {
    CompanyChangeSettings() { fields = PriceFieldSet{PriceFieldId::CustPrice}; }
};

// The by-company workspace and its three operations. It owns the company list, the price
// rows of the listed companies and the units of their items, and talks to the accounting
// server only through its own application object.
class CompanyPriceEngine {
public:
    explicit CompanyPriceEngine(Variant comServer);
    CompanyPriceEngine(const CompanyPriceEngine&) = delete;
    CompanyPriceEngine& operator=(const CompanyPriceEngine&) = delete;

    // The company list (master) and the price rows of its companies (detail, linked on
    // COMPANY after a listing); the units of the listed items, a lookup table only.
    DataSet MainDataSet;
    DataSet cdsCustomerPrice;
    DataSet cdsUOM;
    DataSource dsMain{&MainDataSet};
    DataSource dsCustomerPrice{&cdsCustomerPrice};

    const Variant& comServer() const { return m_comServer; }
    // The type of the rows in the workspace (the last listing's); none before a listing.
    std::optional<CompanyType> listedType() const { return m_listedType; }

    // "Get Stock Items List": the companies of the selection with their price rows for the
    // selected items, every row marked. Replaces the whole workspace.
    void list(const CompanySelection& selection, OperationHost& host);

    // The lookup list of a company type as the lookup lists read it (active companies).
    QByteArray readCompanyList(CompanyType type) const;

    // "Change": recomputes the ticked fields of every marked row. Returns the number of
    // rows left unchanged because "Base On Ref Cost" found no unit of their item with
    // their UOM (the run ends with a message that says how many).
    int change(const CompanyChangeSettings& settings, OperationHost& host);
    // With a minimum margin, every customer price the run changed that falls below the
    // reference cost of its item's unit of the row's UOM plus the margin is flagged, and
    // its row is unmarked (the company grid marks per row); rows without such a unit or
    // cost are not flagged. The rows the last run held are marked again and judged anew
    // by the next run. The run ends with a message that counts them.
    const ChangeSummary& changeSummary() const { return m_summary; }
    const MarginFlags& marginFlags() const { return m_marginFlags; }
    // The DTLKEYs of the rows the last change run unmarked for the margin guard.
    const QStringList& heldRows() const { return m_heldRows; }
    // Values a price list brought (see ImportedValues; rows by DTLKEY): the next change
    // runs write them. A listing clears them.
    void setImportedValues(ImportedValues values) { m_imported = std::move(values); }
    const ImportedValues& importedValues() const { return m_imported; }
    // Whether the value of the field in the price row at a position (0-based) of
    // cdsCustomerPrice was flagged by the last change run.
    bool isFlagged(DataSet& rows, int position, PriceFieldId id) const;

    // "Post To A/c": writes the ticked fields of the marked rows into their items, one
    // document per item, in the price list of the listed type, with a history line per
    // value written. Items the server no longer knows are skipped; an item whose values
    // were changed on the server since the listing is left unsaved and named. Returns the
    // codes of those items. noteWritten, when given, hears of every note written. With a
    // journal, every value is journaled before its item is saved, as the by-item posting
    // does; the run's counts are in lastPosting().
    QStringList post(const CompanyChangeSettings& settings, OperationHost& host,
                     const std::function<void(const QString& code, const QString& oldNote, const QString& newNote)>&
                         noteWritten = {},
                     PostingJournal* journal = nullptr);
    const PostingCounts& lastPosting() const { return m_lastPosting; }
    // What "Post To A/c" would write now: the items of the marked rows, the values per
    // ticked field, the notes.
    PostingPreview preview(const CompanyChangeSettings& settings);

    // Sets the mark of every price row of the given companies (all companies: every row).
    void markCompanies(const QStringList& companies, bool marked);
    void markAll(bool marked);
    // Marks every price row of the given companies and clears the mark of every other row.
    void markOnlyCompanies(const QStringList& companies);

    // The filter "Update Only with" puts on the rows; raises ChangeRunError for a rate
    // that is not a number. With no type chosen the value names a unit.
    using UpdateOnly = UpdateOnlyFilter;
    static UpdateOnly parseUpdateOnly(const CompanyChangeSettings& settings);
    // Raises ChangeRunError for settings a run must not write (a discount longer than a
    // price row keeps, a validity that ends before it starts).
    static void checkSettings(const CompanyChangeSettings& settings);

private:
    void SpoolParameter(const CompanySelection& selection);
    QHash<QString, QString> readDescriptions(const QStringList& codes, ProgressSink& progress) const;
    // The fields of the listed level whose boxes are ticked, in table order.
    std::vector<const PriceField*> tickedFields(const CompanyChangeSettings& settings) const;
    void linkToCompanies();
    // Sets the mark of the price rows with these DTLKEYs, whichever company they belong to.
    void markRows(const QSet<QString>& dtlKeys, bool marked);
    // Sets the mark of every price row whose keyField holds one of the keys; with
    // `othersMarked`, every other row's mark to that.
    void markRowsWhere(const QString& keyField, const QSet<QString>& keys, bool marked,
                       std::optional<bool> othersMarked = std::nullopt);

    Variant m_comServer;
    PostingCounts m_lastPosting;
    Variant lRptObject;
    std::optional<CompanyType> m_listedType;
    HistoryLineBuilder m_history;
    ChangeSummary m_summary;
    MarginFlags m_marginFlags;
    QStringList m_heldRows;
    ImportedValues m_imported;
};

} // namespace gpc
