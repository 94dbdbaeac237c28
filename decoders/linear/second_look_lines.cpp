// The line reader of the second look: rows or columns of the image as scan
// lines, read in both directions, symbols found by their start pattern after
// a quiet zone and closed by a stop pattern before one, every text passing
// the symbology's own line decoding and finish, and the lines voting on the
// texts.
#include "decoders/linear/second_look_lines.h"

#include <cstdlib>
#include <cstring>

#include "decoders/framework/module_contract.h"
#include "decoders/linear/scan_elements.h"
#include "decoders/linear/second_look_bars.h"
#include "decoders/linear/symbology.h"

namespace vellum::linear {

namespace {

constexpr int kMaxLines = 24;
// Light samples (the line's brightest value) added at both ends of a row or
// column, so that a bar touching the image edge still is an element of its
// own and the edge ends the quiet zone.
constexpr int kEdgePad = 3;
// At most this many lines of one direction are read again padded, and as
// many at half-pixel steps (texture would send every line there).
constexpr int kMaxPaddedLines = 4;
// Lines read again with local thresholds (no real symbol needs more: two or
// three agreeing lines make a text).
constexpr int kMaxLocalLines = 12;
// Elements of the smallest symbols (EAN-8 has 43 between its quiet zones).
constexpr int kManyElements = 40;
constexpr int kMaxTexts = 8;
constexpr int kMaxTextLength = sizeof(SeenText::text);
constexpr int kMaxPositions = 256;
constexpr int kMaxSlantedElements = 400;

struct Tally {
    int32_t code;
    int32_t length;
    uint8_t text[kMaxTextLength];
    int lines;
    int lastLine;
};

struct Texts {
    Tally entries[kMaxTexts];
    int count = 0;
    int overflow = 0;  // texts that found no room (counted as rivals)
    int adds = 0;      // texts read, over all lines

    void Add(int32_t code, const uint8_t* text, int32_t length, int line) {
        if (length <= 0 || length > kMaxTextLength) return;
        ++adds;
        for (int i = 0; i < count; ++i) {
            Tally& t = entries[i];
            if (t.code != code || t.length != length || std::memcmp(t.text, text, length) != 0)
                continue;
            if (t.lastLine != line) ++t.lines;
            t.lastLine = line;
            return;
        }
        if (count == kMaxTexts) {
            ++overflow;
            return;
        }
        Tally& t = entries[count++];
        t.code = code;
        t.length = length;
        std::memcpy(t.text, text, static_cast<size_t>(length));
        t.lines = 1;
        t.lastLine = line;
    }
};

// Quiet zones in modules (a module taken as one character's width over its
// modules): full ones for symbologies without a check character, five
// modules (the gap before an EAN/UPC add-on is seven or more) otherwise.
int QuietModules(int32_t code) { return TextUnchecked(code) ? 8 : 5; }

bool QuietEnough(int32_t light, bool atEdge, int32_t charWidth, const PatternDescriptor* p,
                 int modules) {
    if (atEdge) return light >= 0;  // the image edge ends the quiet zone
    return int64_t{light} * p->charModules >= int64_t{modules} * charWidth;
}

// The start patterns one line crossed after a quiet zone, by symbology and
// start value.
struct LineGuards {
    static constexpr int kMax = 16;
    int32_t keys[kMax];
    int count = 0;
    // The start patterns of whole symbols crossed (start and stop patterns
    // with their quiet zones).
    int32_t spanKeys[kMax];
    int spanCount = 0;
    static int32_t Key(int32_t code, int value) { return code * 4096 + (value & 4095); }
    void Add(int32_t code, int value) {
        const int32_t key = Key(code, value);
        for (int i = 0; i < count; ++i)
            if (keys[i] == key) return;
        if (count < kMax) keys[count++] = key;
    }
    void AddSpan(int32_t code, int value) {
        const int32_t key = Key(code, value);
        for (int i = 0; i < spanCount; ++i)
            if (spanKeys[i] == key) return;
        if (spanCount < kMax) spanKeys[spanCount++] = key;
    }
};

// The line reader's buffers, freed together on every way out.
struct Buffers {
    uint8_t* samples = nullptr;
    uint8_t* doubled = nullptr;  // a line at half-pixel steps
    int32_t* widths = nullptr;
    int32_t* reversed = nullptr;
    int32_t* scratch = nullptr;
    Buffers() = default;
    Buffers(const Buffers&) = delete;
    Buffers& operator=(const Buffers&) = delete;
    ~Buffers() {
        std::free(doubled);
        std::free(samples);
        std::free(widths);
        std::free(reversed);
        std::free(scratch);
    }
};

// Outcomes of ReadSymbolAt besides an element count.
constexpr int kNoQuietZone = -1;  // the light element before B is too narrow
constexpr int kNoStart = -2;      // no start pattern at B
constexpr int kNoSymbol = 0;      // a start pattern, but no symbol from it

// One symbol starting at bar B of the widths: its element count, or one of
// the outcomes above. sums[i] is the sum of the first i widths.
int ReadSymbolAt(const int32_t* w, const int32_t* sums, int count, int B,
                 const SymbologyDescriptor* d, int line, Texts* texts, LineGuards* guard) {
    const PatternDescriptor* p = d->pattern;
    const int startLen = p->startExtraElements + p->charElements;
    const int stopLen = p->stopExtraElements + p->charElements;
    if (B + startLen >= count) return kNoQuietZone;
    const int quiet = QuietModules(d->code);
    // The quiet zone measured against the start pattern's own widths before
    // any matching (its modules taken at the pattern's nominal count, four
    // fifths of the zone suffice here; the exact test follows the match).
    if (B > 1) {
        const int64_t span = sums[B + startLen] - sums[B];
        const int modules = p->charModules + p->startExtraModules;
        if (int64_t{w[B - 1]} * modules * 5 < span * quiet * 4) return kNoQuietZone;
    }
    int32_t cw = 0;
    const int v = d->matchCharacter(w + B, &cw, p, kKindStart, 1);
    if (v < 0 || !d->isStartValue(v) || cw <= 0) return kNoStart;
    if (!QuietEnough(w[B - 1], B == 1, cw, p, quiet)) return kNoSymbol;
    guard->Add(d->code, v);
    uint8_t values[kMaxPositions];
    for (int n = startLen + 1; B + n < count; ++n) {
        if (!d->elementCountOk(n)) continue;
        // The quiet zone after the stop pattern, first by the same cheap
        // measure as before the start.
        const bool atEnd = B + n == count - 1;
        if (!atEnd) {
            const int64_t span = sums[B + n] - sums[B + n - stopLen];
            const int modules = p->charModules + p->stopExtraModules;
            if (int64_t{w[B + n]} * modules * 5 < span * quiet * 4) continue;
        }
        int32_t sw = 0;
        int sv = d->matchCharacter(w + B + n - stopLen, &sw, p, kKindStop, 1);
        // Codabar's stop read refuses one-pixel bars; its start/stop values
        // are checked below as they stand.
        if (sv < 0 && d->code == kCodeCodabar)
            sv = d->matchCharacter(w + B + n - stopLen, &sw, p, kKindChar, 1);
        if (sv < 0 || !d->isStopValue(sv)) continue;
        // A symbol seen in perspective narrows from one end to the other:
        // up to a factor of four its widths are evened out below.
        const bool slanted = 2 * sw > 3 * cw || 2 * cw > 3 * sw;
        if (slanted && (sw > 4 * cw || cw > 4 * sw || n > kMaxSlantedElements)) continue;
        if (!QuietEnough(w[B + n], atEnd, sw, p, quiet)) continue;
        guard->AddSpan(d->code, v);
        const int D = d->positionCount(n);
        if (D <= 0 || D > kMaxPositions) continue;
        std::memset(values, kUnreadable, static_cast<size_t>(D));
        const int32_t* symbol = w + B;
        int32_t even[kMaxSlantedElements];
        if (slanted) {
            // Each width scaled by the character width expected where it lies
            // (from the start character's at one end to the stop
            // character's at the other), times 16 to keep the fractions.
            int64_t total = 0;
            for (int i = 0; i < n; ++i) total += w[B + i];
            int64_t at = 0;
            for (int i = 0; i < n; ++i) {
                const int64_t centre = 2 * at + w[B + i];  // twice the element's centre
                const int64_t local = 2 * total * cw + (sw - cw) * centre;  // x 2 total
                at += w[B + i];
                even[i] = local > 0 ? static_cast<int32_t>(int64_t{w[B + i]} * 16 * 2 * total *
                                                           cw / local)
                                    : 0;
                if (even[i] <= 0) even[i] = 1;
            }
            symbol = even;
        }
        d->decodeLine(symbol, n, values);
        const int W = d->valueCount();
        bool complete = true;
        for (int i = 0; i < D && complete; ++i) complete = values[i] < W;
        if (!complete) continue;
        auto* buffer = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(D)));
        if (buffer == nullptr) return 0;
        std::memcpy(buffer, values, static_cast<size_t>(D));
        int length = d->finish(&buffer, D);
        // UPC-E of number system 1, which the descriptor's finish refuses.
        if (length <= 0 && d->code == kCodeUpcE) length = UpcEFinishSystemOne(&buffer, D);
        if (length > 0) texts->Add(d->code, buffer, length, line);
        std::free(buffer);
        if (length > 0) return n;
    }
    return 0;
}

// Every symbol along one line of widths (light first).
// A line of texture has light runs everywhere; after this many start
// pattern matches (one per symbology tried after a quiet zone) a line is
// given up. A symbol's start follows the first quiet zone or two.
constexpr int kMaxStartMatches = 8;

// sums: room for count + 1 values.
void ReadWidths(const int32_t* w, int count, int line, Texts* texts, LineGuards* guard,
                int32_t* sums) {
    // Running sums, so that each start and stop tried costs one difference
    // for the widths of its pattern.
    sums[0] = 0;
    for (int i = 0; i < count; ++i) sums[i + 1] = sums[i] + w[i];
    const SymbologyEntry* table = SymbologyTable();
    // Each enabled symbology's start pattern and quiet zone, for the cheap
    // quiet-zone test ReadSymbolAt begins with: on most bars no light
    // element is wide enough for any start, and that is known here without
    // a call per symbology.
    struct Start {
        const SymbologyDescriptor* d;
        int length;       // elements of the start pattern
        int64_t modules;  // its modules, times 5
        int64_t quiet;    // quiet-zone modules, times 4
    };
    Start starts[kSymbologyCount];
    int enabled = 0;
    for (int t = 0; t < kSymbologyCount; ++t) {
        if (!table[t].enabled) continue;
        const SymbologyDescriptor* d = table[t].descriptor;
        const PatternDescriptor* p = d->pattern;
        starts[enabled++] = Start{d, p->startExtraElements + p->charElements,
                                  int64_t{p->charModules + p->startExtraModules} * 5,
                                  int64_t{QuietModules(d->code)} * 4};
    }
    int matches = 0;
    for (int B = 1; B + 3 < count && matches < kMaxStartMatches; B += 2) {
        bool eanStartMissing = false;
        for (int t = 0; t < enabled; ++t) {
            const Start& start = starts[t];
            if (B + start.length >= count) continue;  // kNoQuietZone
            if (B > 1 && int64_t{w[B - 1]} * start.modules <
                             int64_t{sums[B + start.length] - sums[B]} * start.quiet)
                continue;  // kNoQuietZone
            const int32_t code = start.d->code;
            // EAN-8 and UPC-E share EAN-13's start pattern and its digits
            // are a superset of theirs.
            if (eanStartMissing && (code == kCodeEan8 || code == kCodeUpcE)) continue;
            const int n = ReadSymbolAt(w, sums, count, B, start.d, line, texts, guard);
            if (n != kNoQuietZone) ++matches;
            if (n == kNoStart && code == kCodeEan13) eanStartMissing = true;
            if (n > 0) {
                B += n - 1;  // on at the first bar after the symbol
                break;
            }
        }
    }
}

// Lines per start pattern (symbology and start value) over all lines.
struct GuardTally {
    static constexpr int kMax = 64;
    int32_t keys[kMax];
    int lines[kMax];
    int count = 0;
    void Add(int32_t key) {
        for (int i = 0; i < count; ++i)
            if (keys[i] == key) {
                ++lines[i];
                return;
            }
        if (count < kMax) {
            keys[count] = key;
            lines[count++] = 1;
        }
    }
    int LinesOf(int32_t key) const {
        for (int i = 0; i < count; ++i)
            if (keys[i] == key) return lines[i];
        return 0;
    }
    int Most() const {
        int most = 0;
        for (int i = 0; i < count; ++i) most = lines[i] > most ? lines[i] : most;
        return most;
    }
};

// Reads one line of samples both ways with one threshold method; returns
// the number of elements of the line.
int ReadSamples(const uint8_t* samples, int count, bool local, int line, const Buffers& b,
                 Texts* texts, LineGuards* guard) {
    int n = 0;
    int status;
    if (local) {
        int segmentLength = -1;
        int ranges[kLocalSegments];
        status = ProfileToWidthsLocal(samples, count, b.widths, &n, b.scratch, &segmentLength,
                                      ranges);
    } else {
        status = ProfileToWidthsGlobal(samples, count, b.widths, &n, b.scratch);
    }
    if (status != 0 || n < 4) return 0;
    ReadWidths(b.widths, n, line, texts, guard, b.scratch);
    // The other way: the same elements in reverse, a light element first.
    int r = 0;
    if (n % 2 == 0) b.reversed[r++] = 1;
    for (int i = n - 1; i >= 0; --i) b.reversed[r++] = b.widths[i];
    ReadWidths(b.reversed, r, line, texts, guard, b.scratch);
    return n;
}

// The texts read most often, for the stages that follow.
void KeepSeen(const Texts& texts, LineEvidence* evidence) {
    evidence->seenCount = 0;
    for (int k = 0; k < 4; ++k) {
        int pick = -1;
        for (int i = 0; i < texts.count; ++i) {
            const Tally& e = texts.entries[i];
            bool taken = false;
            for (int j = 0; j < evidence->seenCount; ++j)
                taken = taken || (evidence->seen[j].code == e.code &&
                                  evidence->seen[j].length == e.length &&
                                  std::memcmp(evidence->seen[j].text, e.text,
                                              static_cast<size_t>(e.length)) == 0);
            if (!taken && (pick < 0 || e.lines > texts.entries[pick].lines)) pick = i;
        }
        if (pick < 0) break;
        SeenText& seen = evidence->seen[evidence->seenCount++];
        seen.code = texts.entries[pick].code;
        seen.length = texts.entries[pick].length;
        seen.lines = texts.entries[pick].lines;
        std::memcpy(seen.text, texts.entries[pick].text, static_cast<size_t>(seen.length));
    }
}

}  // namespace

int32_t ReadSampleLines(const uint8_t* samples, int32_t rowStride, const int32_t* counts,
                        int lines, LineEvidence* evidence) {
    Buffers b;
    const size_t n = static_cast<size_t>(rowStride) + 2;
    b.widths = static_cast<int32_t*>(std::malloc(n * sizeof(int32_t)));
    b.reversed = static_cast<int32_t*>(std::malloc(n * sizeof(int32_t)));
    b.scratch = static_cast<int32_t*>(std::malloc(2 * n * sizeof(int32_t)));
    auto* texts = static_cast<Texts*>(std::malloc(sizeof(Texts)));
    int32_t status = DECODER_NO_MEMORY;
    if (b.widths && b.reversed && b.scratch && texts) {
        texts->count = 0;
        texts->overflow = 0;
        texts->adds = 0;
        for (int i = 0; i < lines; ++i) {
            LineGuards guard;
            if (counts[i] >= 20)
                ReadSamples(samples + static_cast<size_t>(i) * rowStride, counts[i], false, i, b,
                            texts, &guard);
        }
        KeepSeen(*texts, evidence);
        status = 0;
    }
    std::free(texts);
    return status;
}

void LineEvidence::Support(int32_t code, const uint8_t* text, int32_t length, int* same,
                           int* other) const {
    *same = 0;
    *other = 0;
    for (int i = 0; i < seenCount; ++i) {
        const SeenText& t = seen[i];
        const bool match = t.code == code && t.length == length &&
                           std::memcmp(t.text, text, static_cast<size_t>(length)) == 0;
        int* slot = match ? same : other;
        if (t.lines > *slot) *slot = t.lines;
    }
}

int32_t ReadAlongLines(const uint8_t* image, int32_t width, int32_t height, int32_t stride,
                       bool columns, LineEvidence* evidence, AgreedText* out) {
    const int32_t length = columns ? height : width;
    const int32_t across = columns ? width : height;
    if (length < 20 || across <= 0) return 1;
    Buffers b;
    const size_t n = static_cast<size_t>(length) + 2 * kEdgePad + 2;
    b.samples = static_cast<uint8_t*>(std::malloc(n));
    b.doubled = static_cast<uint8_t*>(std::malloc(2 * n));
    b.widths = static_cast<int32_t*>(std::malloc(2 * n * sizeof(int32_t)));
    b.reversed = static_cast<int32_t*>(std::malloc(2 * n * sizeof(int32_t)));
    b.scratch = static_cast<int32_t*>(std::malloc(4 * n * sizeof(int32_t)));
    if (!b.samples || !b.doubled || !b.widths || !b.reversed || !b.scratch)
        return DECODER_NO_MEMORY;
    // Columns are gathered pixel by pixel from rows apart, and turned symbols
    // are the rarer case: fewer of them at first.
    const int first = columns ? kMaxLines * 2 / 3 : kMaxLines;
    const int lines = across < first ? across : first;
    auto* texts = static_cast<Texts*>(std::malloc(sizeof(Texts)));
    if (texts == nullptr) return DECODER_NO_MEMORY;
    BarScratch bars;
    if (!bars.Allocate(length)) {
        std::free(texts);
        return DECODER_NO_MEMORY;
    }
    texts->count = 0;
    texts->overflow = 0;
    texts->adds = 0;
    // kMaxLines lines spread over the image, then, where two lines crossed a
    // whole symbol (start and stop patterns with their quiet zones) that
    // begins with the same start pattern, without the lines agreeing on a
    // text yet, as many lines again between them. The local thresholds run
    // only on lines where the global ones crossed a start pattern (at most
    // kMaxLocalLines of them), and only when no line read a text.
    int32_t at[2 * kMaxLines];
    bool guarded[2 * kMaxLines] = {};
    int32_t lineKeys[2 * kMaxLines][LineGuards::kMax];
    int lineKeyCount[2 * kMaxLines] = {};
    int total = 0;
    for (int i = 0; i < lines; ++i)
        at[total++] = static_cast<int32_t>((2 * int64_t{i} + 1) * across / (2 * lines));
    GuardTally seenGuards;
    GuardTally spanLines;  // lines per start pattern that began a whole symbol
    int padded = 0;
    int doubledLines = 0;
    auto readLine = [&](int i, bool local) {
        // Only lines that cross bars are read (the local thresholds come
        // back only to lines that crossed a start pattern, so crossed bars).
        if (!local && !LineCrossesBars(image, width, height, stride, columns, at[i], &bars)) return;
        uint8_t* line = b.samples + kEdgePad;
        if (columns) {
            for (int32_t y = 0; y < height; ++y)
                line[y] = image[static_cast<size_t>(y) * stride + at[i]];
        } else {
            std::memcpy(line, image + static_cast<size_t>(at[i]) * stride,
                        static_cast<size_t>(length));
        }
        LineGuards guard;
        const int before = texts->adds;
        const int elements = ReadSamples(line, length, local, i, b, texts, &guard);
        // A line that begins or ends dark (a bar at the image edge, or a dark
        // surround) and read nothing is read once more with light samples
        // added at both ends, so that an edge bar becomes an element.
        uint8_t light = 0, dark = 255;
        for (int32_t k = 0; k < length; ++k) {
            light = line[k] > light ? line[k] : light;
            dark = line[k] < dark ? line[k] : dark;
        }
        const int mid = (light + dark) / 2;
        if (!local && texts->adds == before && padded < kMaxPaddedLines &&
            (line[0] < mid || line[length - 1] < mid)) {
            ++padded;
            std::memset(b.samples, light, kEdgePad);
            std::memset(line + length, light, kEdgePad);
            ReadSamples(b.samples, length + 2 * kEdgePad, false, i, b, texts, &guard);
        }
        // Narrow modules (1 to 1.5 pixels): a line that crossed a start
        // pattern, or holds as many elements as a symbol, and read nothing is read again at half-pixel steps, the
        // samples between two pixels their mean, so that the thresholds
        // place the edges between pixels.
        if (!local && texts->adds == before && (guard.count > 0 || elements >= kManyElements) &&
            doubledLines < kMaxPaddedLines) {
            ++doubledLines;
            for (int32_t k = 0; k + 1 < length; ++k) {
                b.doubled[2 * k] = line[k];
                b.doubled[2 * k + 1] = static_cast<uint8_t>((line[k] + line[k + 1] + 1) / 2);
            }
            b.doubled[2 * length - 2] = line[length - 1];
            ReadSamples(b.doubled, 2 * length - 1, false, i, b, texts, &guard);
        }
        if (!local) {
            guarded[i] = guard.count > 0;
            lineKeyCount[i] = guard.count;
            for (int g = 0; g < guard.count; ++g) lineKeys[i][g] = guard.keys[g];
            for (int g = 0; g < guard.spanCount; ++g) spanLines.Add(guard.spanKeys[g]);
            for (int g = 0; g < guard.count; ++g) seenGuards.Add(guard.keys[g]);
        }
    };
    for (int i = 0; i < total; ++i) readLine(i, false);
    if (spanLines.Most() >= 2 && across > lines) {
        for (int i = 0; i < lines; ++i) {
            const int32_t between = static_cast<int32_t>(int64_t{i + 1} * across / lines);
            if (between < across) at[total++] = between;
        }
        for (int i = lines; i < total; ++i) readLine(i, false);
    }
    evidence->guardLines = seenGuards.Most();
    if (texts->count == 0) {
        // Texture crosses start patterns on most lines: the local thresholds
        // get kMaxLocalLines of them, those whose start patterns the most
        // other lines crossed first (a symbol's lines share its start
        // pattern), in line order among equals.
        int order[2 * kMaxLines];
        int score[2 * kMaxLines];
        int candidates = 0;
        for (int i = 0; i < total; ++i) {
            if (!guarded[i]) continue;
            int best = 0;
            for (int g = 0; g < lineKeyCount[i]; ++g) {
                const int n = seenGuards.LinesOf(lineKeys[i][g]);
                best = n > best ? n : best;
            }
            int at = candidates++;
            while (at > 0 && score[at - 1] < best) {
                order[at] = order[at - 1];
                score[at] = score[at - 1];
                --at;
            }
            order[at] = i;
            score[at] = best;
        }
        for (int k = 0; k < candidates && k < kMaxLocalLines; ++k) readLine(order[k], true);
    }
    // The best text needs enough lines and at least twice the lines of any
    // other text plus one.
    int best = -1, rival = texts->overflow;
    for (int i = 0; i < texts->count; ++i) {
        if (best < 0 || texts->entries[i].lines > texts->entries[best].lines) {
            if (best >= 0 && texts->entries[best].lines > rival) rival = texts->entries[best].lines;
            best = i;
        } else if (texts->entries[i].lines > rival) {
            rival = texts->entries[i].lines;
        }
    }
    KeepSeen(*texts, evidence);
    int32_t status = 1;
    if (best >= 0) {
        const Tally& t = texts->entries[best];
        int needed = TextUnchecked(t.code) ? 3 : 2;
        if (needed > lines) needed = lines;
        if (TextUnchecked(t.code) && needed < 2) needed = 2;
        if (t.lines >= needed && t.lines >= 2 * rival + 1) {
            out->text = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(t.length) + 1));
            if (out->text == nullptr) {
                status = DECODER_NO_MEMORY;
            } else {
                std::memcpy(out->text, t.text, static_cast<size_t>(t.length));
                out->text[t.length] = 0;
                out->length = t.length;
                out->code = t.code;
                status = 0;
            }
        }
    }
    bars.Release();
    std::free(texts);
    return status;
}

}  // namespace vellum::linear
