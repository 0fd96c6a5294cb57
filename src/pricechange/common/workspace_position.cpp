/*
 * Remembers the master row by key and the detail rows by number, and goes back to them after an
 * operation has moved the cursors.
 */
#include "pricechange/common/workspace_position.h"

#include "platform/dataset/dataset.h"

namespace gpc {

WorkspacePosition::WorkspacePosition(DataSet& master, QString keyField, std::initializer_list<DataSet*> details)
    : m_master(master), m_keyField(std::move(keyField)), m_details(details)
{
    // Without a current row the key stays null, and restore() then does nothing.
    if (!m_master.active() || m_master.recNo() < 1)
        return;
    m_key = m_master.fieldByName(m_keyField)->value();
    for (DataSet* detail : m_details)
        m_detailRecNos.push_back(detail->active() ? detail->recNo() : -1);
}

void WorkspacePosition::restore()
{
    if (m_key.isNull() || !m_master.active() || m_master.state() != DataSetState::Browse)
        return;
    if (!m_master.locate(m_keyField, {m_key}))
        return;
    // The master must stand on its row first, as the numbers count among that master's rows; -1
    // marks a detail that was closed.
    for (std::size_t i = 0; i < m_details.size() && i < m_detailRecNos.size(); ++i) {
        DataSet* detail = m_details[i];
        const int recNo = m_detailRecNos[i];
        if (recNo > 0 && detail->active() && detail->state() == DataSetState::Browse && recNo <= detail->recordCount())
            detail->setRecNo(recNo);
    }
}

} // namespace gpc
