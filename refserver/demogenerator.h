#pragma once

#include <QtGlobal>

namespace gpc::refserver {

class CompanyWriter;

// The largest demo company the generator makes.
constexpr int kMaxDemoItems = 10'000'000;

struct DemoOptions {
    int items = 1000; // 0 to kMaxDemoItems
    quint64 seed = 1;
};

// Fills a new company with demo data: stock groups (some inactive), categories, price
// tags, tax codes (some inactive), customers and suppliers (some of status I or S),
// and items with one to three units, customer price rows by price tag and by company,
// supplier price rows, notes (plain, RTF or empty), codes with a quote or non-ASCII
// letters and creation dates over several years. The same options give the same data
// on every machine: the generator uses its own random sequence, not the library's.
void fillDemoCompany(CompanyWriter& writer, const DemoOptions& options);

} // namespace gpc::refserver
