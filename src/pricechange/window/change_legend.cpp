/*
 * Builds a one-row legend of three labels whose styles take their colours from ChangePreviewColors
 * when the widget is constructed, so later changes to those colours would not reach it. The
 * flagged caption can be replaced afterwards without touching its style.
 */
#include "pricechange/window/change_legend.h"

#include "platform/widgets/dataset_table_model.h"

#include <QHBoxLayout>
#include <QLabel>

namespace gpc {

namespace {

QLabel* keyLabel(const QString& text, const QString& style, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(style);
    return label;
}

} // namespace

ChangeLegend::ChangeLegend(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ChangeLegend"));
    m_up = keyLabel(QStringLiteral("\u25B2 Up"),
                    QStringLiteral("color: %1; font-weight: bold;").arg(ChangePreviewColors::up().name()), this);
    m_down = keyLabel(QStringLiteral("\u25BC Down"),
                      QStringLiteral("color: %1; font-weight: bold;").arg(ChangePreviewColors::down().name()), this);
    // Shows its colour as a background, unlike the other two, and so needs side padding around the
    // text.
    m_flagged =
        keyLabel(QStringLiteral("Flagged"),
                 QStringLiteral("background: %1; padding: 0px 4px;").arg(ChangePreviewColors::flagged().name()), this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(m_up);
    layout->addWidget(m_down);
    layout->addWidget(m_flagged);
    // Takes up the spare width, keeping the labels together at the leading edge.
    layout->addStretch(1);
}

void ChangeLegend::setFlaggedCaption(const QString& caption)
{
    m_flagged->setText(caption);
}

} // namespace gpc
