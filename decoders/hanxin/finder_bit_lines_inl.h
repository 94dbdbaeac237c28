// Template and inline parts of finder_bit_lines.h.
#ifndef VELLUM_HANXIN_FINDER_BIT_LINES_INL_H
#define VELLUM_HANXIN_FINDER_BIT_LINES_INL_H

#include <bit>

namespace hx {

namespace bitlines_detail {

// Bits [p, p + 64) of a line, bit 0 first; the line has a zero word before
// it and one after it, and -64 <= p < its words * 64.
inline uint64_t Get64(const uint64_t* bits, int p) {
    const int w = p >> 6, o = p & 63;
    return o == 0 ? bits[w] : (bits[w] >> o) | (bits[w + 1] << (64 - o));
}

// The set bits below x, highest first (-1 once there is none).
class PrevBits {
public:
    PrevBits(const uint64_t* bits, int x) : bits_(bits), base_(x - 64), v_(Get64(bits, x - 64)) {}
    int Next() {
        while (v_ == 0) {
            if (base_ <= 0) return -1;
            base_ -= 64;
            v_ = Get64(bits_, base_);
        }
        const int i = 63 - std::countl_zero(v_);
        v_ ^= uint64_t{1} << i;
        return base_ + i;
    }

private:
    const uint64_t* bits_;
    int base_;
    uint64_t v_;
};

// The set bits at and after x, lowest first (-1 once there is none).
class NextBits {
public:
    NextBits(const uint64_t* bits, int words, int x) : bits_(bits), base_(x), limit_(words << 6), v_(Get64(bits, x)) {}
    int Next() {
        while (v_ == 0) {
            base_ += 64;
            if (base_ >= limit_) return -1;
            v_ = Get64(bits_, base_);
        }
        const int i = std::countr_zero(v_);
        v_ &= v_ - 1;
        return base_ + i;
    }

private:
    const uint64_t* bits_;
    int base_, limit_;
    uint64_t v_;
};

}  // namespace bitlines_detail

template <typename Test>
void ScanBitLine(const uint64_t* line, int words, uint64_t* scratch, Test test) {
    // Bit x of edges: a run starts or ends at x (a dark run starts at the
    // line's first pixel when that is dark). Edges alternate: start, end.
    uint64_t* const edges = scratch + 1;
    scratch[0] = 0;
    edges[words] = 0;
    uint64_t carry = 0;
    for (int i = 0; i < words; ++i) {
        edges[i] = line[i] ^ ((line[i] << 1) | carry);
        carry = line[i] >> 63;
    }
    // A core of width c has every ring run x with 7 x >= c and 5 x <= 3 c
    // (see ClassifyRuns): a window is built only while its runs keep to that.
    // One with a wide run at each end is handed once, with the full test.
    // Windows ending with a wide run are handed on at once; those starting
    // with one wait until the scan passes their last run (at most two wait).
    RunWindow pending[4];
    int head = 0, tail = 0;
    int lastEnd = 0;  // end of the last marking window's last run
    auto hand = [&](const RunWindow& r) {
        if (r.s0 < lastEnd) return;
        if (test(r)) lastEnd = r.e2;
    };
    int from = 0;
    for (int w = 0; w < words; ++w) {
        const uint64_t d = line[w];
        if (d == 0) continue;
        // Bit x of wide: five dark pixels begin at x.
        const uint64_t next = w + 1 < words ? line[w + 1] : 0;
        uint64_t wide = d;
        for (int k = 1; k < 5; ++k) wide &= (d >> k) | (next << (64 - k));
        const int base = w << 6;
        if (from > base) wide &= from - base >= 64 ? 0 : ~uint64_t{0} << (from - base);
        while (wide != 0) {
            // The first wide pixel of a run is its start.
            const int s = base + std::countr_zero(wide);
            bitlines_detail::NextBits after(edges, words, s + 1);
            const int e = after.Next();
            const int c = e - s;
            // 7 x >= c and 5 x <= 3 c: x in [lo, lo + span].
            const int lo = (c + 6) / 7;
            const unsigned span = static_cast<unsigned>(3 * c / 5 - lo);
            auto ring = [lo, span](int x) { return static_cast<unsigned>(x - lo) <= span; };
            while (head != tail && pending[head & 3].s2 < s) hand(pending[head++ & 3]);
            if (head != tail && pending[head & 3].s2 == s) {
                hand(pending[head++ & 3]);
            } else {
                // Core last: the runs before it, nearest first.
                bitlines_detail::PrevBits before(edges, s);
                const int p1e = before.Next();
                if (p1e >= 0 && ring(s - p1e)) {
                    const int p1s = before.Next();
                    if (ring(p1e - p1s)) {
                        const int p2e = before.Next();
                        if (p2e >= 0 && ring(p1s - p2e)) {
                            const int p2s = before.Next();
                            if (ring(p2e - p2s)) hand(RunWindow{p2s, p2e, p1s, p1e, s, e});
                        }
                    }
                }
            }
            // Core first: the runs after it.
            const int n1s = after.Next();
            if (n1s >= 0 && ring(n1s - e)) {
                const int n1e = after.Next();
                if (ring(n1e - n1s)) {
                    const int n2s = after.Next();
                    if (n2s >= 0 && ring(n2s - n1e)) {
                        const int n2e = after.Next();
                        if (ring(n2e - n2s)) pending[tail++ & 3] = RunWindow{s, e, n1s, n1e, n2s, n2e};
                    }
                }
            }
            from = e;
            if (e - base >= 64) break;
            wide &= ~uint64_t{0} << (e - base);
        }
        if (from > base + 64) w = (from >> 6) - 1;
    }
    while (head != tail) hand(pending[head++ & 3]);
}

}  // namespace hx

#endif
