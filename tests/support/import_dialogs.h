#pragma once

#include "pricechange/window/price_list_dialogs.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace gpc::test {

// Answers the dialogs "Import Price List..." is about to show: `map` may adjust the mapping
// dialog, which then matches; the match report's counts line goes to `counts`, and the
// report applies (or, with apply false, cancels).
inline void answerImportDialogs(QString& counts, bool apply = true, std::function<void(TfmPriceListMapping&)> map = {})
{
    QTimer::singleShot(0, [&counts, apply, map] {
        auto* mapping = qobject_cast<TfmPriceListMapping*>(QApplication::activeModalWidget());
        ASSERT_NE(mapping, nullptr);
        if (map)
            map(*mapping);
        QTimer::singleShot(0, [&counts, apply] {
            auto* report = qobject_cast<TfmImportReport*>(QApplication::activeModalWidget());
            ASSERT_NE(report, nullptr);
            counts = report->lbCounts->text();
            apply ? report->btnApply->click() : report->reject();
        });
        mapping->btnOk->click();
    });
}

} // namespace gpc::test
