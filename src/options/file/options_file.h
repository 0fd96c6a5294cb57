#pragma once

#include "platform/apperror.h"

#include <QString>
#include <optional>

namespace gpc {

class DataSet;

class OptionsError : public AppError {
public:
    using AppError::AppError;
};

// The options file: a data packet with the fields SEQ, TYPE, DESCRIPTION and CONTENT,
// one row per named option. The name is relative and resolves against the current
// directory.
QString OptionsFileName();

// Creates the options table's four fields on an empty, closed dataset and opens it.
void CreateOptionsDataSet(DataSet& dataSet);

// The CONTENT of the option whose DESCRIPTION matches without regard to case, as text;
// empty text when there is no such option or no options file yet. A file that exists but
// cannot be read raises its error.
QString ReadOption(const QString& fileName, const QString& description);

// Stores the value's text as the option's CONTENT (creating the row with optionType when
// missing) and rewrites the file. A missing file is created, with its folder. The file is
// replaced atomically: a failed write leaves the old file as it was and raises.
void WriteOption(const QString& fileName, const QString& description, const QString& value, const QString& optionType);

// Writes the dataset's current rows to the file as an indented XML packet, replacing the
// file atomically. A blank name means the program's own file name without extension.
void SaveDataSetToXmlFile(DataSet& dataSet, const QString& fileName);

// The smallest whole number from 1 to 99999 that no row holds in the field; nullopt
// when all are taken.
std::optional<int> NextFreeNumber(DataSet& dataSet, const QString& fieldName);

// The field's text on every row, from the first to the last, each followed by CR LF.
// Leaves the dataset after its last row.
QString ColumnText(DataSet& dataSet, const QString& fieldName);

} // namespace gpc
