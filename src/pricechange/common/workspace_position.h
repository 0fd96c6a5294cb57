#pragma once

#include "platform/dataset/value.h"

#include <QString>
#include <initializer_list>
#include <vector>

namespace gpc {

class DataSet;

// Where the user stands in a workspace: the current master row, by its key, and the
// current row of each detail dataset among that master's rows. The operations walk the
// whole workspace (a listing even replaces it); the window puts the user back afterwards,
// so that the row shown, the row highlighted and the row edited stay one.
class WorkspacePosition {
public:
    WorkspacePosition(DataSet& master, QString keyField, std::initializer_list<DataSet*> details);

    // Back on the same master row and detail rows, where they still exist; otherwise the
    // datasets stay where the operation left them.
    void restore();

private:
    DataSet& m_master;
    QString m_keyField;
    std::vector<DataSet*> m_details;
    Value m_key;
    std::vector<int> m_detailRecNos;
};

} // namespace gpc
