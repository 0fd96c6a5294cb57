#pragma once

#include <QString>
#include <optional>

namespace gpc {

// The number typed for "Update Only with" RATE: in the user's locale, or else with a point;
// nothing when it is neither.
std::optional<double> parseUpdateOnlyRate(const QString& text);

} // namespace gpc
