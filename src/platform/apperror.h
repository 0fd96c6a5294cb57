#pragma once

#include <QString>
#include <stdexcept>

namespace gpc {

// Base of every error our own layers raise; what() is the text the user sees (UTF-8).
class AppError : public std::runtime_error {
public:
    explicit AppError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

// Command-line arguments that do not fit a command's interface (exit status 2).
class UsageError : public AppError {
public:
    using AppError::AppError;
};

} // namespace gpc
