#pragma once

#include "platform/apperror.h"

namespace gpc
{

// Command-line arguments that do not fit the command's interface (exit status 2).
class UsageError : public AppError
{
public:
    using AppError::AppError;
};

} // namespace gpc
