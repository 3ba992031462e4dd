#pragma once
// The one reading of a port's name: "COM<n>", any case, n >= 1 in decimal digits alone.

#include <string_view>

namespace platform {

// The number in a name "COM<n>", or 0 when the name is not one (a number too large for
// an int is none).
int ComNumber(std::string_view name);

}  // namespace platform
