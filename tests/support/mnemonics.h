#pragma once

#include <QAbstractButton>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QMap>
#include <QStringList>
#include <QWidget>

namespace gpc::test {

// The letters a window's controls answer to with Alt (buttons, check boxes, labels of
// other controls, titles of checkable groups), each with the texts that claim it.
inline QMap<QString, QStringList> mnemonicsOf(const QWidget& window)
{
    QMap<QString, QStringList> letters;
    auto add = [&](const QString& text) {
        const QKeySequence key = QKeySequence::mnemonic(text);
        if (!key.isEmpty())
            letters[key.toString()].append(QString(text).remove(QLatin1Char('&')));
    };
    for (const QAbstractButton* b : window.findChildren<QAbstractButton*>())
        add(b->text());
    for (const QLabel* l : window.findChildren<QLabel*>()) {
        if (l->buddy())
            add(l->text());
    }
    for (const QGroupBox* g : window.findChildren<QGroupBox*>())
        add(g->title());
    return letters;
}

// The letters that more than one control of the window claims, "Alt+C: Change, Cancel".
inline QStringList sharedMnemonics(const QWidget& window)
{
    QStringList shared;
    const QMap<QString, QStringList> letters = mnemonicsOf(window);
    for (auto it = letters.begin(); it != letters.end(); ++it) {
        if (it.value().size() > 1)
            shared.append(it.key() + QStringLiteral(": ") + it.value().join(QStringLiteral(", ")));
    }
    return shared;
}

} // namespace gpc::test
