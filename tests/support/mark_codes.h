#pragma once

#include "pricechange/window/mark_codes_dialog.h"

#include <QAction>
#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>

namespace gpc::test {

// Runs "Mark Codes..." with `text` pasted into its dialog, then Mark (when it is enabled
// and `accept`) or Cancel. Returns whether the dialog came up.
inline bool markCodes(QAction* command, const QString& text, bool accept = true)
{
    auto shown = std::make_shared<bool>(false);
    QTimer::singleShot(0, [shown, text, accept] {
        auto* dialog = qobject_cast<TfmMarkCodes*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        *shown = true;
        dialog->edCodes->setPlainText(text);
        if (accept && dialog->btnOk->isEnabled())
            QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
        else
            dialog->reject();
    });
    command->trigger();
    QApplication::processEvents();
    return *shown;
}

} // namespace gpc::test
