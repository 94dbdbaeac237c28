// Rounding element widths to modules and matching them against a symbology.
#include "decoders/linear/character_match.h"

namespace vellum::linear {

namespace {

int64_t Abs64(int64_t v) { return v < 0 ? -v : v; }

struct Rounding {
    int modules[kMaxPatternElements];
    int64_t remainder[kMaxPatternElements];  // what is left after rounding
    bool complete;
};

// The total width d of a character, with its reciprocal: the quotients of
// the roundings below are small (up to the pattern's modules), so a product
// with the reciprocal, corrected by one either way, gives them exactly
// without a division per element.
struct Divisor {
    int64_t d;
    double inverse;
    explicit Divisor(int64_t total) : d(total), inverse(1.0 / static_cast<double>(total)) {}

    // s / d for 0 < d <= s, truncated.
    int64_t Quotient(int64_t s) const {
        if (s > (int64_t{1} << 40) || d > (int64_t{1} << 40)) return s / d;
        auto q = static_cast<int64_t>(static_cast<double>(s) * inverse);
        if (q * d > s) --q;
        else if ((q + 1) * d <= s) ++q;
        return q;
    }
};

// Rounds s to modules of d: up when the quotient is 0 or the remainder is at
// least half of d; `flip` rounds the other way (a zero quotient still rounds up).
int RoundModules(int64_t s, const Divisor& divisor, bool flip) {
    const int64_t d = divisor.d;
    // A quotient of zero or less (s < d, negative s truncated towards zero)
    // rounds to one module whichever way.
    if (s < d) return 1;
    const int64_t q = divisor.Quotient(s);
    const int64_t r = s - q * d;
    bool up = (2 * r >= d);
    if (flip) up = !up;
    return static_cast<int>(up ? q + 1 : q);
}

// Carried rounding in one direction into out; flipAt is the element that
// rounds the other way (-1 for none). dropOnOverflow drops the pattern
// (out->complete false, its entries then not read) instead of clamping a
// count above maxModule.
void CarriedRounding(const int64_t* s, int n, const Divisor& d, int maxModule, bool fromLeft,
                     int flipAt, bool dropOnOverflow, Rounding* out) {
    out->complete = true;
    int64_t carry = 0;
    for (int k = 0; k < n; ++k) {
        const int i = fromLeft ? k : n - 1 - k;
        const int64_t v = s[i] + carry;
        int m = RoundModules(v, d, i == flipAt);
        if (m > maxModule) {
            if (dropOnOverflow) {
                out->complete = false;
                return;
            }
            m = maxModule;
        }
        out->modules[i] = m;
        out->remainder[i] = v - static_cast<int64_t>(m) * d.d;
        carry = out->remainder[i];
    }
}

}  // namespace

int PatternElements(const PatternDescriptor* p, int kind) {
    int n = p->charElements;
    if (kind == kKindStart) n += p->startExtraElements;
    if (kind == kKindStop) n += p->stopExtraElements;
    return n;
}

int PatternModules(const PatternDescriptor* p, int kind) {
    int m = p->charModules;
    if (kind == kKindStart) m += p->startExtraModules;
    if (kind == kKindStop) m += p->stopExtraModules;
    return m;
}

int CheckWidthOrder(const int* modules, const int64_t* scaledWidths, int n) {
    for (int i = 0; i + 1 < n; ++i) {
        if (modules[i] < modules[i + 1] && scaledWidths[i] > scaledWidths[i + 1]) return -1;
        if (modules[i] > modules[i + 1] && scaledWidths[i] < scaledWidths[i + 1]) return -1;
    }
    return 0;
}

int MatchCharacter(const int32_t* widths, int32_t* outWidth, const PatternDescriptor* pattern,
                   int kind, int direction) {
    if (widths == nullptr || pattern == nullptr) return -1;
    const int n = PatternElements(pattern, kind);
    const int M = PatternModules(pattern, kind);
    if (n <= 0 || n > kMaxPatternElements) return -1;

    int64_t w[kMaxPatternElements];
    int64_t s[kMaxPatternElements];
    int64_t d = 0;
    int64_t narrow = 0;
    int64_t wide = 0;
    for (int i = 0; i < n; ++i) {
        w[i] = direction == 1 ? widths[i] : widths[n - 1 - i];
        s[i] = w[i] * M;
        d += w[i];
        if (i == 0 || w[i] < narrow) narrow = w[i];
        if (i == 0 || w[i] > wide) wide = w[i];
    }
    if (narrow <= 0 || wide / narrow > 4 * pattern->maxModule) return -1;

    const int maxModule = pattern->maxModule;
    const Divisor divisor(d);
    Rounding candidates[5];

    // 1: plain rounding, clamped.
    Rounding& plain = candidates[0];
    plain.complete = true;
    for (int i = 0; i < n; ++i) {
        int m = RoundModules(s[i], divisor, false);
        if (m > maxModule) m = maxModule;
        plain.modules[i] = m;
        plain.remainder[i] = s[i] - static_cast<int64_t>(m) * d;
    }
    // 2 and 3: carried from the left; 3 flips the element with the largest
    // remainder left over in 2 (elements 0 .. n-2).
    CarriedRounding(s, n, divisor, maxModule, true, -1, false, &candidates[1]);
    int flipLeft = 0;
    for (int i = 1; i <= n - 2; ++i)
        if (Abs64(candidates[1].remainder[i]) > Abs64(candidates[1].remainder[flipLeft]))
            flipLeft = i;
    CarriedRounding(s, n, divisor, maxModule, true, flipLeft, true, &candidates[2]);
    // 4 and 5: carried from the right; 5 flips the largest remainder of 4
    // (elements n-1 down to 1).
    CarriedRounding(s, n, divisor, maxModule, false, -1, true, &candidates[3]);
    if (candidates[3].complete) {
        int flipRight = n - 1;
        for (int i = n - 2; i >= 1; --i)
            if (Abs64(candidates[3].remainder[i]) > Abs64(candidates[3].remainder[flipRight]))
                flipRight = i;
        CarriedRounding(s, n, divisor, maxModule, false, flipRight, true, &candidates[4]);
    } else {
        candidates[4].complete = false;
    }

    int best = -1;
    int64_t bestError = 0;
    for (int k = 0; k < 5; ++k) {
        const Rounding& c = candidates[k];
        if (!c.complete) continue;
        // A rounding equal to an earlier one gives its value and error again,
        // which cannot beat it.
        bool repeated = false;
        for (int j = 0; j < k && !repeated; ++j) {
            if (!candidates[j].complete) continue;
            repeated = true;
            for (int i = 0; i < n && repeated; ++i)
                repeated = candidates[j].modules[i] == c.modules[i];
        }
        if (repeated) continue;
        if (CheckWidthOrder(c.modules, s, n) != 0) continue;
        const int value = pattern->lookup(c.modules, kind);
        if (value < 0) continue;
        int64_t error = 0;
        for (int i = 0; i < n; ++i) error += Abs64(s[i] - static_cast<int64_t>(c.modules[i]) * d);
        if (best < 0 || error < bestError) {
            best = value;
            bestError = error;
        }
    }
    if (best < 0) return -1;
    if (outWidth != nullptr) {
        const int64_t width = kind == kKindChar ? d : d * pattern->charModules / M;
        *outWidth = static_cast<int32_t>(width);
    }
    return best;
}

}  // namespace vellum::linear
