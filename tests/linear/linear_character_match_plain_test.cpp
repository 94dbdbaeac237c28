// Character matching against its first form, which divided for every
// rounding: random widths (even, uneven, skewed, zero, large) for every
// symbology's characters, starts and stops, both directions; the same value
// and the same width.
#include <gtest/gtest.h>

#include <cstdint>

#include "decoders/linear/character_match.h"
#include "decoders/linear/codabar_match.h"
#include "decoders/linear/symbology.h"

namespace {

using namespace vellum::linear;

int64_t PlainAbs64(int64_t v) { return v < 0 ? -v : v; }

struct PlainRounding {
    int modules[kMaxPatternElements];
    int64_t remainder[kMaxPatternElements];  // what is left after rounding
    bool complete;
};

// Rounds s to modules of d: up when the quotient is 0 or the remainder is at
// least half of d; `flip` rounds the other way (a zero quotient still rounds up).
int PlainRoundModules(int64_t s, int64_t d, bool flip) {
    int64_t q, r;
    if (s >= INT32_MIN && s <= INT32_MAX && d <= INT32_MAX) {
        // Element widths times modules fit 32 bits, whose division is far
        // cheaper (same quotient, truncated towards zero either way).
        const int32_t s32 = static_cast<int32_t>(s), d32 = static_cast<int32_t>(d);
        q = s32 / d32;
        r = s32 - static_cast<int32_t>(q) * d32;
    } else {
        q = s / d;
        r = s - q * d;
    }
    bool up = (2 * r >= d);
    if (flip) up = !up;
    if (q <= 0) return 1;
    return static_cast<int>(up ? q + 1 : q);
}

// Carried rounding in one direction; flipAt is the element that rounds the
// other way (-1 for none). dropOnOverflow drops the pattern instead of
// clamping a count above maxModule.
PlainRounding PlainCarriedRounding(const int64_t* s, int n, int64_t d, int maxModule, bool fromLeft,
                         int flipAt, bool dropOnOverflow) {
    PlainRounding out{};
    out.complete = true;
    int64_t carry = 0;
    for (int k = 0; k < n; ++k) {
        const int i = fromLeft ? k : n - 1 - k;
        const int64_t v = s[i] + carry;
        int m = PlainRoundModules(v, d, i == flipAt);
        if (m > maxModule) {
            if (dropOnOverflow) {
                out.complete = false;
                return out;
            }
            m = maxModule;
        }
        out.modules[i] = m;
        out.remainder[i] = v - static_cast<int64_t>(m) * d;
        carry = out.remainder[i];
    }
    return out;
}


int PlainMatchCharacter(const int32_t* widths, int32_t* outWidth, const PatternDescriptor* pattern,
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
    PlainRounding candidates[5];

    // 1: plain rounding, clamped.
    PlainRounding& plain = candidates[0];
    plain.complete = true;
    for (int i = 0; i < n; ++i) {
        int m = PlainRoundModules(s[i], d, false);
        if (m > maxModule) m = maxModule;
        plain.modules[i] = m;
        plain.remainder[i] = s[i] - static_cast<int64_t>(m) * d;
    }
    // 2 and 3: carried from the left; 3 flips the element with the largest
    // remainder left over in 2 (elements 0 .. n-2).
    candidates[1] = PlainCarriedRounding(s, n, d, maxModule, true, -1, false);
    int flipLeft = 0;
    for (int i = 1; i <= n - 2; ++i)
        if (PlainAbs64(candidates[1].remainder[i]) > PlainAbs64(candidates[1].remainder[flipLeft]))
            flipLeft = i;
    candidates[2] = PlainCarriedRounding(s, n, d, maxModule, true, flipLeft, true);
    // 4 and 5: carried from the right; 5 flips the largest remainder of 4
    // (elements n-1 down to 1).
    candidates[3] = PlainCarriedRounding(s, n, d, maxModule, false, -1, true);
    if (candidates[3].complete) {
        int flipRight = n - 1;
        for (int i = n - 2; i >= 1; --i)
            if (PlainAbs64(candidates[3].remainder[i]) > PlainAbs64(candidates[3].remainder[flipRight]))
                flipRight = i;
        candidates[4] = PlainCarriedRounding(s, n, d, maxModule, false, flipRight, true);
    } else {
        candidates[4].complete = false;
    }

    int best = -1;
    int64_t bestError = 0;
    for (int k = 0; k < 5; ++k) {
        const PlainRounding& c = candidates[k];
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
        for (int i = 0; i < n; ++i) error += PlainAbs64(s[i] - static_cast<int64_t>(c.modules[i]) * d);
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


TEST(CharacterMatchPlainForm, SameValuesAndWidthsAsTheDividingForm) {
    uint32_t seed = 515u;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int32_t>(seed >> 8);
    };
    const SymbologyDescriptor* table[] = {&kCode128Symbology, &kCode39Symbology, &kCode93Symbology,
                                          &kEan13Symbology,   &kEan8Symbology,   &kUpcESymbology,
                                          &kItfSymbology};
    int matched = 0, compared = 0;
    for (int k = 0; k < 30000; ++k) {
        const SymbologyDescriptor* d = table[k % 7];
        const int kind = (k / 7) % 3 == 0 ? kKindChar : (k / 7) % 3 == 1 ? kKindStart : kKindStop;
        const int direction = k % 2 == 0 ? 1 : -1;
        int32_t w[kMaxPatternElements];
        // Modules of one to four times a module width, jittered; now and
        // then a zero, a huge width or a width far off the others.
        const int32_t module = 1 + next() % (k % 50 == 0 ? 200000 : 12);
        for (int i = 0; i < kMaxPatternElements; ++i) {
            w[i] = module * (1 + next() % 4) + next() % (module + 1) - module / 2;
            if (w[i] < 0) w[i] = 0;
            if (next() % 200 == 0) w[i] = next() % 3 == 0 ? 0 : w[i] * 7;
        }
        if (k % 3 == 0) {
            // Exact modules summing to the pattern's: every quotient a whole
            // number (the roundings' edge cases), one element off by a pixel
            // now and then.
            const int n = PatternElements(d->pattern, kind), M = PatternModules(d->pattern, kind);
            int left = M;
            for (int i = 0; i < n; ++i) {
                const int rest = n - 1 - i;  // each later element takes at least one module
                int m = i + 1 == n ? left : 1 + next() % 4;
                if (m > left - rest) m = left - rest;
                if (m < 1) m = 1;
                left -= m;
                w[i] = module * m;
            }
            if (next() % 4 == 0) w[next() % n] += next() % 2 == 0 ? 1 : -1;
        }
        int32_t expectedWidth = -7, width = -7;
        const int expected = PlainMatchCharacter(w, &expectedWidth, d->pattern, kind, direction);
        const int actual = MatchCharacter(w, &width, d->pattern, kind, direction);
        ASSERT_EQ(actual, expected) << k;
        ASSERT_EQ(width, expectedWidth) << k;
        matched += expected >= 0;
        ++compared;
    }
    EXPECT_EQ(compared, 30000);
    EXPECT_GT(matched, 2000);  // the widths do give characters to compare
}

}  // namespace
