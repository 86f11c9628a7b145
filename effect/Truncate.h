// int(x) of the planners: truncation towards zero to 32 bits. Values beyond the range (which
// the parameters' own ranges rule out) saturate instead of being undefined; NaN gives 0.
#pragma once

#include <cstdint>
#include <limits>

inline int32_t TruncateToLong(double x) {
    if (!(x == x)) return 0;
    if (x >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (x <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(x);
}
