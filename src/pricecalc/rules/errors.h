#pragma once

#include "platform/apperror.h"

namespace gpc {

// A formula that cannot be evaluated; the text is always "Formula formatting error".
class FormulaError : public AppError {
public:
    FormulaError() : AppError(QStringLiteral("Formula formatting error")) {}
};

// Text that should be a number and is not, e.g. "'abc' is not a valid floating point value".
class ConversionError : public AppError {
public:
    using AppError::AppError;
    static ConversionError notAFloat(const QString& text)
    {
        return ConversionError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    }
};

// Fixed-point arithmetic that leaves the 64-bit range or divides by zero.
class ArithmeticError : public AppError {
public:
    using AppError::AppError;
};

// Fixed-point arithmetic whose result leaves the 64-bit range.
class OverflowError : public ArithmeticError {
public:
    using ArithmeticError::ArithmeticError;
};

// An amount that the formula takes beyond the range of the fixed-point amounts the
// calculator works in: the amount, not the formula's text, is what cannot be handled.
class AmountRangeError : public AppError {
public:
    using AppError::AppError;
};

} // namespace gpc
