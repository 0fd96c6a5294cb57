#pragma once

#include <QApplication>
#include <QList>
#include <QTest>
#include <QWidget>
#include <string>

namespace gpc::test {

// The controls Tab visits from `start`, once round: `start` first, up to the control
// before `start` comes back (at most `limit` presses).
inline QList<QWidget*> tabRound(QWidget* start, int limit = 200)
{
    start->setFocus(Qt::TabFocusReason);
    QList<QWidget*> visited{QApplication::focusWidget()};
    for (int i = 0; i < limit; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        if (!now || now == visited.first())
            break;
        visited.append(now);
    }
    return visited;
}

// Which of `sections` holds each visited control (its index; -1 for none).
inline QList<int> sectionsOf(const QList<QWidget*>& visited, const QList<QWidget*>& sections)
{
    QList<int> out;
    for (QWidget* w : visited) {
        int found = -1;
        for (int i = 0; i < sections.size() && found < 0; ++i) {
            if (sections[i] == w || sections[i]->isAncestorOf(w))
                found = i;
        }
        out.append(found);
    }
    return out;
}

inline std::string sectionList(const QList<int>& sections)
{
    std::string out;
    for (int s : sections)
        out += std::to_string(s) + " ";
    return out;
}

} // namespace gpc::test
