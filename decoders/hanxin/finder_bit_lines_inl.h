// Template and inline parts of finder_bit_lines.h.
#ifndef VELLUM_HANXIN_FINDER_BIT_LINES_INL_H
#define VELLUM_HANXIN_FINDER_BIT_LINES_INL_H

#include <bit>

namespace hx {

namespace bitlines_detail {

// The set bits below x, highest first (-1 once there is none): the word
// holding x, masked, then whole words downwards.
class PrevBits {
public:
    PrevBits(const uint64_t* bits, int x) : bits_(bits), w_(x >> 6), v_(bits[x >> 6] & ((uint64_t{1} << (x & 63)) - 1)) {}
    int Next() {
        while (v_ == 0) {
            if (w_ <= 0) return -1;
            v_ = bits_[--w_];
        }
        const int i = 63 - std::countl_zero(v_);
        v_ ^= uint64_t{1} << i;
        return (w_ << 6) + i;
    }

private:
    const uint64_t* bits_;
    int w_;
    uint64_t v_;
};

// The set bits at and after x, lowest first (-1 once there is none): the
// word holding x, masked, then whole words upwards.
class NextBits {
public:
    NextBits(const uint64_t* bits, int words, int x)
        : bits_(bits), w_(x >> 6), words_(words), v_(bits[x >> 6] & (~uint64_t{0} << (x & 63))) {}
    int Next() {
        while (v_ == 0) {
            if (++w_ >= words_) return -1;
            v_ = bits_[w_];
        }
        const int i = std::countr_zero(v_);
        v_ &= v_ - 1;
        return (w_ << 6) + i;
    }

private:
    const uint64_t* bits_;
    int w_, words_;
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
        // Two dark pixels from x, then four, then five: bit 64 + j of the
        // pairs comes from next (only j < 2 is read).
        const uint64_t pairs = d & ((d >> 1) | (next << 63));
        const uint64_t nextPairs = next & (next >> 1);
        const uint64_t fours = pairs & ((pairs >> 2) | (nextPairs << 62));
        uint64_t wide = fours & ((d >> 4) | (next << 60));
        const int base = w << 6;
        if (from > base) wide &= from - base >= 64 ? 0 : ~uint64_t{0} << (from - base);
        while (wide != 0) {
            // The first wide pixel of a run is its start.
            const int s = base + std::countr_zero(wide);
            bitlines_detail::NextBits after(edges, words, s + 1);
            const int e = after.Next();
            const int c = e - s;
            // Compared as products: most runs see one or two ring tests, too
            // few to pay for working out the bounds as quotients.
            const int c3 = 3 * c;
            auto ring = [c, c3](int x) { return 7 * x >= c && 5 * x <= c3; };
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
