#include "decoders/framework/geometry.h"

#include <cmath>

namespace {

// Saturating conversion: a cast of an out-of-range double is undefined.
int32_t ToInt32Toward0(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

}  // namespace

int32_t RoundHalfAwayFromZero(double x) {
    return x > 0 ? ToInt32Toward0(x + 0.5) : ToInt32Toward0(x - 0.5);
}

int32_t TruncateAfterAddingHalf(double x) { return ToInt32Toward0(x + 0.5); }
