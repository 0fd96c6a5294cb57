#pragma once

#include "platform/apperror.h"

namespace gpc {

// A dataset operation that cannot be done: wrong state, unknown field, bad value.
class DataSetError : public AppError {
public:
    using AppError::AppError;
};

// A filter expression that cannot be parsed or bound to the dataset's fields.
class FilterSyntaxError : public DataSetError {
public:
    using DataSetError::DataSetError;
};

// A data packet that is malformed, truncated or whose values do not fit their fields.
class PacketError : public DataSetError {
public:
    using DataSetError::DataSetError;
};

} // namespace gpc
