// Template and inline parts of finder_bit_lines.h.
#ifndef VELLUM_HANXIN_FINDER_BIT_LINES_INL_H
#define VELLUM_HANXIN_FINDER_BIT_LINES_INL_H

#include <bit>

namespace hx {

inline int NextSetBit(const uint64_t* bits, int words, int x) {
    int w = x >> 6;
    if (w >= words) return -1;
    uint64_t v = bits[w] & (~uint64_t{0} << (x & 63));
    while (v == 0) {
        if (++w >= words) return -1;
        v = bits[w];
    }
    return (w << 6) + std::countr_zero(v);
}

inline int PrevSetBit(const uint64_t* bits, int x) {
    if (x <= 0) return -1;
    int w = (x - 1) >> 6;
    // The bits below x in word w.
    const int keep = x - (w << 6);
    uint64_t v = keep == 64 ? bits[w] : bits[w] & ((uint64_t{1} << keep) - 1);
    while (v == 0) {
        if (--w < 0) return -1;
        v = bits[w];
    }
    return (w << 6) + 63 - std::countl_zero(v);
}

template <typename Test>
void ScanBitLine(const uint64_t* line, int words, uint64_t* edges, Test test) {
    // Bit x of edges: a run starts or ends at x (a dark run starts at the
    // line's first pixel when that is dark). Edges alternate: start, end.
    uint64_t carry = 0;
    for (int i = 0; i < words; ++i) {
        edges[i] = line[i] ^ ((line[i] << 1) | carry);
        carry = line[i] >> 63;
    }
    // Windows ending with a wide run are handed on at once; those starting
    // with one wait until the scan passes their last run (at most two wait).
    RunWindow pending[4];
    int head = 0, tail = 0;
    int lastEnd = 0;  // end of the last marking window's last run
    auto hand = [&](const RunWindow& r) {
        if (r.s0 < lastEnd) return;
        if (test(r)) lastEnd = r.e2;
    };
    auto flushBefore = [&](int key) {
        while (head != tail && pending[head & 3].s2 < key) hand(pending[head++ & 3]);
        // The same window as the one ending at key.
        if (head != tail && pending[head & 3].s2 == key) ++head;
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
            const int e = NextSetBit(edges, words, s + 1);
            flushBefore(s);
            const int p1e = PrevSetBit(edges, s);
            const int p1s = p1e < 0 ? -1 : PrevSetBit(edges, p1e);
            const int p2e = p1s < 0 ? -1 : PrevSetBit(edges, p1s);
            const int p2s = p2e < 0 ? -1 : PrevSetBit(edges, p2e);
            if (p2s >= 0) hand(RunWindow{p2s, p2e, p1s, p1e, s, e});
            const int n1s = NextSetBit(edges, words, e + 1);
            const int n1e = n1s < 0 ? -1 : NextSetBit(edges, words, n1s + 1);
            const int n2s = n1e < 0 ? -1 : NextSetBit(edges, words, n1e + 1);
            if (n2s >= 0) pending[tail++ & 3] = RunWindow{s, e, n1s, n1e, n2s, NextSetBit(edges, words, n2s + 1)};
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
