#pragma once

#include "pricechange/common/change_settings.h"

#include <QString>
#include <optional>

namespace gpc {

// The number typed for "Update Only with" RATE: in the user's locale, or else with a point;
// nothing when it is neither.
std::optional<double> parseUpdateOnlyRate(const QString& text);

// The filter the "Update Only with" box puts on the unit and price rows: a unit by its
// name, or the unit of a rate in each item. Empty when the box is not ticked.
struct UpdateOnlyFilter {
    bool active = false;
    bool byRate = false;
    QString uom; // the unit named, for UOM
    double rate = 0;
};

// What to do when no type ("UOM" or "RATE") is chosen: refuse, or take the value as a
// unit's name.
enum class UpdateOnlyWithoutType { Refused, UnitName };

// The filter of the box's settings. Raises ChangeRunError for a rate that is not a number,
// or a missing type that is refused.
UpdateOnlyFilter parseUpdateOnly(const ChangeSettings& settings, UpdateOnlyWithoutType withoutType);

} // namespace gpc
