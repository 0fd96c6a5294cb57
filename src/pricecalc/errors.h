#pragma once

#include "platform/apperror.h"

namespace gpc
{

// A formula that cannot be evaluated; the text is always "Formula formatting error".
class FormulaError : public AppError
{
public:
    FormulaError() : AppError(QStringLiteral("Formula formatting error")) {}
};

// Text that should be a number and is not, e.g. "'abc' is not a valid floating point value".
class ConversionError : public AppError
{
public:
    using AppError::AppError;
    static ConversionError notAFloat(const QString& text)
    {
        return ConversionError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    }
};

// Fixed-point arithmetic that leaves the 64-bit range or divides by zero.
class ArithmeticError : public AppError
{
public:
    using AppError::AppError;
};

} // namespace gpc
