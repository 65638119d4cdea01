#pragma once
// The X settings manager's table (the _XSETTINGS_SETTINGS property of the
// owner of _XSETTINGS_S<screen>), read without a toolkit: the still path uses
// it for the desktop's scale, which GDK takes from "Gdk/WindowScalingFactor".
// A plain function of the property's bytes, so it can be tried alone.
#include <optional>
#include <string_view>

#include "support/result.h"

// The integer setting `name`: none when the table does not hold it; an error
// when the table is cut short or malformed, or holds `name` as another type.
ruvo::Result<std::optional<int>> xsettings_integer(std::string_view table, std::string_view name);
