#pragma once

#include "platform/apperror.h"
#include "platform/dataset/dataset.h"

#include <QString>
#include <memory>
#include <vector>

namespace gpc {

class SqlQueryError : public AppError {
public:
    using AppError::AppError;
};

// SQL over in-memory datasets: named datasets are given as tables, the SQL text is set,
// and opening it fills the result dataset with the columns named as selected.
// Table and column names match without regard to case; text compares with case.
// The tables are read as their datasets let rows through (filter and range apply);
// their cursors do not move.
class SqlQuery {
public:
    SqlQuery();
    ~SqlQuery();
    SqlQuery(const SqlQuery&) = delete;
    SqlQuery& operator=(const SqlQuery&) = delete;

    // Raises SqlQueryError when a table of that name (in any case) is already given.
    void addDataSet(DataSet* dataSet, const QString& tableName);

    void setSql(const QString& sql);
    const QString& sql() const { return m_sql; }

    // Runs the statement; raises SqlQueryError with the engine's message and the SQL.
    void open();
    void close();
    bool active() const { return m_result.active(); }
    DataSet& result() { return m_result; }

private:
    struct Table {
        DataSet* dataSet;
        QString name;
    };
    std::vector<Table> m_tables;
    QString m_sql;
    DataSet m_result;
};

} // namespace gpc
