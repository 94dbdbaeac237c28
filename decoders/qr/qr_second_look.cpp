#include "decoders/qr/qr_second_look.h"

#include "decoders/qr/qr_binarize.h"
#include "decoders/qr/qr_candidates.h"
#include "decoders/qr/qr_centre_sampler.h"
#include "decoders/qr/qr_finder_evidence.h"
#include "decoders/qr/qr_sampling.h"
#include "decoders/qr/qr_second_look_binarize.h"
#include "decoders/qr/qr_second_look_tilt.h"
#include "decoders/qr/qr_second_look_white.h"
#include "decoders/qr/qr_small_module.h"
#include "decoders/qr/qr_symbol_reader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace vellum::qr {

namespace {

// Candidates of one finder search that the second look reads; a frame of
// texture that assembles hundreds of triples is not read hundreds of times.
// No symbol of the corpus or of the rendered frames was read later than the
// fourth candidate of its search.
constexpr int kCandidatesPerSearch = 8;
// The same in a binarization full of finder-like places in both polarities:
// the symbols read there (a version 35 light-on-dark one) were the first
// candidate of their search.
constexpr int kCandidatesOfBusyPrint = 2;
// Finder patterns such a search records before it stops: the assembly
// tries every triple of them (24 make 2,024, each measured along its
// sides), the read symbol's search there found 3.
constexpr int kFindersOfBusyPrint = 12;
// The first path's own candidates read again: every symbol read that way
// was its search's first candidate.
constexpr int kFirstCandidatesAgain = 2;

// Candidate reads and fourth-corner fits one decode call's second look may
// spend in all: a frame of texture or noise can assemble finder triples in
// every binarization, and each read costs about as much as a real one (0.5
// to 5 ms). The most any read symbol needed was four reads and six fits.
constexpr int kReadsPerFrame = 6;
constexpr int kFitsPerFrame = 6;

// Centre flood fills of one finder search, and of all the second look's
// searches of a frame. A search that led to a read made at most 860 (a
// version 35 light-on-dark symbol), a whole second look at most 970; one
// search of sensor noise makes over 4000.
constexpr int kFillsPerSearch = 1024;
constexpr int kFillsPerFrame = 1536;

// A first-path search that used this many of its fills without a single
// candidate ran over texture or noise from edge to edge (the first path's
// searches of the frames read later used at most 942 of their 2048): the
// second look searches no further.
constexpr int kFillsOfTexture = 1536;
// The same in a frame whose binarization shows finder-like places all over
// in both polarities: the first-path searches of the frames the second look
// read used at most 271 fills where they assembled no triple (781 where they
// did, a version 35 light-on-dark symbol), those of texture 500 or more.
constexpr int kFillsOfBusyTexture = 384;

// Pixels the second look's searches of the frame itself may scan (a
// search starts only if it fits): every search costs a pass over the frame
// and the cross-checks of whatever finder-like runs it meets, 2 to 6 ms on
// a 640x480 frame of texture. Every symbol the second look read in a frame
// was read by its first search, or by its second in a frame of 200x197; a
// 640x480 frame is searched once, a 480x480 one twice. A symbol cut by the
// frame's edge is found in the bordered copy.
constexpr int64_t kFrameSearchPixels = 2 * 480 * 480;
// Pixels all the second look's searches of one frame may scan, the bordered
// copies included (a search starts while any are left). The most a read
// symbol needed was 0.77 million: a 256x256 frame searched twice, then four
// times in its 400x400 bordered copy.
constexpr int64_t kSearchedPixelsPerFrame = 1000000;

// Module reads of the centre reader in one frame (each the mean of five grey
// samples), and the part of them the first path's own candidates may take
// when they are read again (1,000 module reads cost about 0.1 ms). The most
// a corpus frame with a read symbol spent was 145,000 in all, 85,000 on the
// read itself; a read of the first path's candidates, in the corpus or in
// rendered frames, took at most 32,000 since a fit stops when its
// whole-module moves agree poorly. A frame of texture spent 2.6 million
// unbounded. Modules a map has read already are not charged again.
constexpr int64_t kModuleReadsPerFrame = 256000;
constexpr int64_t kModuleReadsFirstCandidates = 40000;

// Finder triples of one image the second look remembers having read: each
// binarization tends to find the same triple of a frame again, and a triple
// that read nothing at its module centres and mirrored reads nothing in the
// next binarization either.
constexpr int kTriedTriples = 16;

// Triples of the frame itself whose grid the centre reader found sound (a
// correctable format word and alternating timing patterns under one of its
// maps) and decoded whole without a text: a symbol that is there, seen
// square enough, whose error correction failed.
constexpr int kSoundTriples = 4;

// First-path fills under which a frame that showed finder patterns gets the
// perspective look: symbols seen at a steep angle made at most 40, frames of
// noise and text over 500.
constexpr int kTiltFills = 256;

// Frames up to this many pixels whose symbol may fill them edge to edge get
// a light border; frames narrower than kTinySide are enlarged as well.
constexpr int64_t kBorderedFramePixels = 480 * 480;
constexpr int kTinySide = 160;
// Finder-like places some binarization of the frame must show in a polarity
// before its bordered copy is made.
constexpr int kBorderedPlaces = 2;
// Pixels of one bordered copy at most: the copy of a 480x480 frame has
// 542,000; a long strip narrower than kTinySide is enlarged only as far as
// this allows.
constexpr int64_t kBorderedCopyPixels = 560000;
// Pixels of an enlarged copy at most: every view of it is binarized and
// looked at like a frame, and a strip 20 pixels high enlarged eight times
// is a frame of half a million. The largest enlarged copy that led to a
// read had 94,000 (a frame of 65x65 enlarged three times).
constexpr int64_t kEnlargedCopyPixels = 160000;

// Views of one image whose finder-like places the second look remembers
// after searching them, and the places of each: a view showing no triple
// of places beyond those of a view searched in the same polarity would have
// its search find the same finder patterns again (the three binarizations of a
// sharp frame agree on a symbol's area). Only whole searches (within their
// fills, every candidate read) of views with at most kRememberedPlaces
// places are remembered.
constexpr int kSearchedViews = 8;
constexpr int kRememberedPlaces = 24;

struct SearchedView {
    int polarity;
    int count;
    FinderPlace at[kRememberedPlaces];
};

struct Frame {
    const uint8_t* grey;
    int width, height, stride;
};

struct Look {
    uint8_t* matrix;
    SecondLookRead* out;
    int64_t smallBudget;
    int reads = kReadsPerFrame;
    int fits = kFitsPerFrame;
    int fills = kFillsPerFrame;
    int64_t moduleReads = kModuleReadsPerFrame;
    int64_t searchPixels = kSearchedPixelsPerFrame;
    // Of the frame itself; the bordered copies count only in searchPixels.
    int64_t frameSearchPixels = kFrameSearchPixels;
    bool bordered = false;
    int firstFills = 0;  // the first path's search of the frame
    int mostFinders = 0;  // the most finder patterns one search found
    Point tried[kTriedTriples][3] = {};  // of the image now looked at
    int triedCount = 0;
    SearchedView searched[kSearchedViews] = {};  // of the image now looked at
    int searchedCount = 0;
    Point sound[kSoundTriples][3] = {};  // of the frame, not of its bordered copies
    int soundCount = 0;
    bool found = false;
    bool failed = false;  // out of memory
};

bool SmallModules(const SymbolCandidate& c, double limit) {
    const FinderPattern* fs[3] = {&c.bl, &c.tl, &c.tr};
    for (const FinderPattern* f : fs) {
        if (f->weight == 0.0) return false;
        if (!(f->moduleWidth < limit || f->moduleHeight < limit)) return false;
    }
    return EstimateVersion(c) <= 10;
}

// The candidate with its outer finder patterns exchanged: a mirrored
// symbol's finders come out of the assembly in the other turning order.
SymbolCandidate Mirrored(const SymbolCandidate& c) {
    SymbolCandidate m = c;
    std::swap(m.bl, m.tr);
    FinderPattern* fs[3] = {&m.bl, &m.tl, &m.tr};
    for (FinderPattern* f : fs) std::swap(f->moduleWidth, f->moduleHeight);
    m.corners[0] = Point{m.tl.cx, m.tl.cy};
    m.corners[1] = Point{m.tr.cx, m.tr.cy};
    m.corners[2] = Point{m.bl.cx, m.bl.cy};
    m.corners[3] = m.corners[0];
    return m;
}

bool Near(const FinderPattern& f, const Point& p) {
    const double tolerance = std::max(2.0, std::min(f.moduleWidth, f.moduleHeight));
    return std::abs(f.cx - p.x) <= tolerance && std::abs(f.cy - p.y) <= tolerance;
}

// True when the triple (either turning order) was read in this image before;
// remembers it otherwise.
bool TriedBefore(Look* look, const SymbolCandidate& c) {
    for (int i = 0; i < look->triedCount; ++i) {
        const Point* t = look->tried[i];
        if (!Near(c.tl, t[1])) continue;
        if ((Near(c.bl, t[0]) && Near(c.tr, t[2])) || (Near(c.bl, t[2]) && Near(c.tr, t[0]))) return true;
    }
    if (look->triedCount < kTriedTriples) {
        Point* t = look->tried[look->triedCount++];
        t[0] = Point{c.bl.cx, c.bl.cy};
        t[1] = Point{c.tl.cx, c.tl.cy};
        t[2] = Point{c.tr.cx, c.tr.cy};
    }
    return false;
}

// What the image's earlier views found in polarity p.
KnownFinders Known(const Look& look, int p, const FinderPlace** views, int* counts) {
    int n = 0;
    for (int v = 0; v < look.searchedCount; ++v) {
        if (look.searched[v].polarity != p) continue;
        views[n] = look.searched[v].at;
        counts[n++] = look.searched[v].count;
    }
    return KnownFinders{look.tried, look.triedCount, views, counts, n};
}

void RememberSearched(Look* look, const FinderEvidence& e, int p) {
    if (look->searchedCount >= kSearchedViews || e.places[p] > kRememberedPlaces) return;
    SearchedView& s = look->searched[look->searchedCount++];
    s.polarity = p;
    s.count = e.places[p];
    std::copy(e.at[p], e.at[p] + e.places[p], s.at);
}

bool Keep(Look* look, uint8_t* text, int length, const AppendInfo& append) {
    look->out->text = text;
    look->out->length = length;
    look->out->append = append;
    look->found = true;
    return true;
}

// Finder patterns of a candidate whose four lines through the centre (across,
// down, both diagonals) all cut 1:1:3:1:1 runs in `bin`, the binarization
// it was found in.
constexpr int kSquareFinders = 2;

// Whether enough of the candidate's finder patterns are square: every
// candidate read in the corpus and the rendered frames had two or three,
// the finder-like corner marks of Han Xin symbols that a search assembles
// into triples rarely have two.
bool SquareFinders(const Frame& f, const uint8_t* bin, const SymbolCandidate& c) {
    const DarkRule rule{f.grey, bin, 0, nullptr, f.width, f.height, f.stride};
    const FinderPattern* fs[3] = {&c.tl, &c.tr, &c.bl};
    int square = 0;
    for (const FinderPattern* p : fs) {
        const int limit = static_cast<int>(10.5 * std::max(p->moduleWidth, p->moduleHeight)) + 2;
        if (SquareFinderLines(rule, p->cx, p->cy, limit) == 4) ++square;
    }
    return square >= kSquareFinders;
}

// How many of the finder patterns the assembly would combine are square
// along all four lines, with runs of any length: a candidate's finder
// patterns are these, and SquareFinders finds no more of them square.
int SquareFinderCount(const Frame& f, const uint8_t* bin, const FinderLocator& l) {
    const DarkRule rule{f.grey, bin, 0, nullptr, f.width, f.height, f.stride};
    const int n = std::min(l.finderCount, kMaxCandidateFinders);
    int square = 0;
    for (int i = 0; i < n && square < kSquareFinders; ++i)
        if (SquareFinderLines(rule, l.finders[i].cx, l.finders[i].cy, f.width + f.height) == 4) ++square;
    return square;
}

// Reads one candidate: with the first path's readers when `firstReaders`
// (a binarization the first path did not see), then at module centres,
// then mirrored.
bool ReadCandidate(Look* look, const Frame& f, const uint8_t* bin, const SymbolCandidate& c, bool firstReaders) {
    if (look->reads <= 0 || TriedBefore(look, c)) return false;
    if (!SquareFinders(f, bin, c)) return false;
    --look->reads;
    AppendInfo append{};
    uint8_t* text = nullptr;
    int length = 0;
    const bool small = SmallModules(c, 2.0);
    if (firstReaders) {
        const bool ok = small ? ReadSmallModuleCandidate(f.grey, f.width, f.height, f.stride, c, look->matrix, &text,
                                                         &length, &append, &look->smallBudget) == 0
                              : ReadSymbolCandidate(f.grey, bin, f.width, f.height, f.stride, c, look->matrix,
                                                    &text, &length, &append);
        if (ok) return Keep(look, text, length, append);
    }
    const CentreFrame cf{f.grey, bin, f.width, f.height, f.stride, &look->moduleReads};
    // The readers below run where the centre reader saw a correctable format
    // word in their orientation: the format modules sit beside the finder
    // patterns, where every reader's grid agrees, and a candidate of texture
    // or of another symbology seldom shows one.
    int formats = 0;
    if (ReadByModuleCentres(cf, c, look->matrix, &text, &length, &append, &look->fits, &formats))
        return Keep(look, text, length, append);
    // Modules a little over the first path's cut-off still read better enlarged.
    if ((formats & kFormatStraight) != 0 && !small && SmallModules(c, 3.0) &&
        ReadSmallModuleCandidate(f.grey, f.width, f.height, f.stride, c, look->matrix, &text, &length, &append,
                                 &look->smallBudget) == 0)
        return Keep(look, text, length, append);
    if ((formats & kTimingAgreed) != 0 && !look->bordered && look->soundCount < kSoundTriples) {
        Point* t = look->sound[look->soundCount++];
        t[0] = Point{c.bl.cx, c.bl.cy};
        t[1] = Point{c.tl.cx, c.tl.cy};
        t[2] = Point{c.tr.cx, c.tr.cy};
    }
    // The mirrored candidate through the first path's reader, unless the
    // centre reader decoded its grid whole transposed already: no mirrored
    // read of that reader followed one, in the corpus, the rendered frames
    // or the tests (none followed any centre read at all).
    const SymbolCandidate m = Mirrored(c);
    if ((formats & kFormatTransposed) != 0 && (formats & kTransposedDecoded) == 0 && !SmallModules(m, 2.0) &&
        ReadSymbolCandidate(f.grey, bin, f.width, f.height, f.stride, m, look->matrix, &text, &length, &append))
        return Keep(look, text, length, append);
    return false;
}

void ReadCandidates(Look* look, const Frame& f, const uint8_t* bin, const FinderLocator& l, bool firstReaders,
                    int most) {
    const int count = std::min(l.candidateCount, most);
    for (int i = 0; i < count && !look->found; ++i) ReadCandidate(look, f, bin, l.candidates[i], firstReaders);
}

// A frame whose searches used up the fills is texture or noise from edge to
// edge; the run scans of a further search would cost as much again.
bool MaySearch(const Look& look, const Frame& f) {
    if (look.fills <= 0 || look.searchPixels <= 0) return false;
    return look.bordered || static_cast<int64_t>(f.width) * f.height <= look.frameSearchPixels;
}

// Takes a search's pixels from the image's budgets.
void ChargeSearch(Look* look, const Frame& f) {
    if (!MaySearch(*look, f)) return;
    const int64_t pixels = static_cast<int64_t>(f.width) * f.height;
    look->searchPixels -= pixels;
    if (!look->bordered) look->frameSearchPixels -= pixels;
}

// The finder search over one binarization, and the reads of its candidates.
// True when the search ran to its end and every candidate it assembled was
// read (or skipped as read before).
bool SearchAndRead(Look* look, const Frame& f, const uint8_t* bin, bool busy) {
    const int candidates = busy ? kCandidatesOfBusyPrint : kCandidatesPerSearch;
    if (!MaySearch(*look, f)) return false;
    ChargeSearch(look, f);
    FinderLocator locator;
    InitFinderLocator(&locator, bin, f.width, f.height, f.stride);
    locator.recordLimit = busy ? kFindersOfBusyPrint : kMaxCandidateFinders;
    const int allowed = std::min(kFillsPerSearch, look->fills);
    int fills = allowed;
    locator.fillBudget = &fills;
    const int finders = FindFinderPatterns(&locator);
    look->fills -= allowed - fills;
    if (finders == -4) look->failed = true;
    look->mostFinders = std::max(look->mostFinders, finders);
    // Fewer than kSquareFinders square finder patterns: no triple of them
    // would be read, and assembling them costs a measure along the sides of
    // every triple (hundreds on texture or print with finder-like marks).
    // The search counts as one that assembled nothing.
    if (finders > 0 && SquareFinderCount(f, bin, locator) >= kSquareFinders) {
        const int assembled = AssembleSymbolCandidates(&locator);
        if (assembled == -4) look->failed = true;
        if (assembled > 0) ReadCandidates(look, f, bin, locator, true, candidates);
    }
    // All of a search's fills gone without a triple: texture.
    if (fills == 0 && locator.candidateCount <= 0) look->fills = 0;
    const bool whole = fills > 0 && finders >= 0 && finders < locator.recordLimit && look->reads > 0 &&
                       locator.candidateCount <= candidates;
    ReleaseFinderLocator(&locator);
    return whole;
}

void Invert(const uint8_t* in, int width, int height, int stride, uint8_t* out) {
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = in + static_cast<size_t>(y) * stride;
        uint8_t* o = out + static_cast<size_t>(y) * stride;
        for (int x = 0; x < width; ++x) o[x] = static_cast<uint8_t>(255 - row[x]);
    }
}

// Rows with finder-like runs that make a bordered copy of the frame worth a
// look: a symbol's finder patterns cross many more, a frame without a symbol
// rarely shows any.
constexpr int kMinFinderRows = 2;
// Finder-like places the histogram or local-mean binarization may show in a
// polarity and still be searched there.
constexpr int kMaxPlacesOfAThreshold = 24;

struct Hints {
    bool straight = false;  // finder-like rows, dark on light, in some binarization
    bool inverted = false;  // the same light on dark
    int places[2] = {0, 0};  // the most finder-like places one binarization showed, per polarity
    bool busy = false;  // a binarization full of finder-like places in both polarities
};

// The frame's binarizations beyond `first` (the edge-guided one, made here
// when null), each searched straight and inverted where it shows three
// finder-like places of one size in that polarity.
Hints LookAtFrame(Look* look, const Frame& f, const uint8_t* first, const FinderLocator* firstLocator) {
    Hints hints;
    if (firstLocator != nullptr && firstLocator->candidateCount <= 0 && look->firstFills >= kFillsOfTexture)
        look->fills = 0;
    if (first != nullptr && firstLocator != nullptr && firstLocator->candidateCount > 0) {
        const int64_t aside = look->moduleReads - std::min(look->moduleReads, kModuleReadsFirstCandidates);
        look->moduleReads -= aside;
        ReadCandidates(look, f, first, *firstLocator, false, kFirstCandidatesAgain);
        look->moduleReads += aside;
    }
    // No search left for this image: its binarizations would only be made
    // and looked at (and a bordered copy could not be searched either).
    if (look->found || !MaySearch(*look, f)) return hints;
    const size_t bytes = static_cast<size_t>(f.stride) * f.height;
    auto* buffers = static_cast<uint8_t*>(std::malloc(bytes * 3));
    if (buffers == nullptr) {
        look->failed = true;
        return hints;
    }
    LocalMeanMap map{};
    bool haveMap = false;
    uint8_t* bin = buffers;
    uint8_t* inverted = buffers + bytes;
    uint8_t* invertedGrey = buffers + 2 * bytes;
    bool haveInvertedGrey = false;
    const Frame inv{invertedGrey, f.width, f.height, f.stride};
    int level = -1;

    enum Kind { kEdge, kGlobal, kLocal };
    for (Kind kind : {kEdge, kGlobal, kLocal}) {
        if (look->found || look->failed) break;
        // No search left for this image: its other binarizations would only
        // be made and counted.
        if (!MaySearch(*look, f)) break;
        if (kind == kGlobal) {
            level = HistogramSplitLevel(f.grey, f.width, f.height, f.stride);
            if (level < 0) continue;
        }
        if (kind == kLocal) {
            if (BuildLocalMeanMap(f.grey, f.width, f.height, f.stride, &map) != 0) {
                look->failed = true;
                break;
            }
            haveMap = true;
        }
        // No cheaper look at the edge-guided binarization than making it.
        if (kind == kEdge && first == nullptr && BinarizeFrame(f.grey, f.width, f.height, f.stride, bin) != 0) continue;
        const uint8_t* edge = kind != kEdge ? nullptr : first != nullptr ? first : bin;
        const DarkRule rule{f.grey, edge, level, kind == kLocal ? &map : nullptr, f.width, f.height, f.stride};
        const FinderEvidence e = LookForFinders(rule);
        hints.straight = hints.straight || e.rows[0] >= kMinFinderRows;
        hints.inverted = hints.inverted || e.rows[1] >= kMinFinderRows;
        for (int p = 0; p < 2; ++p) hints.places[p] = std::max(hints.places[p], e.places[p]);
        hints.busy = hints.busy || (e.full[0] && e.full[1]);
        if (e.full[0] && e.full[1] && firstLocator != nullptr && firstLocator->candidateCount <= 0 &&
            look->firstFills >= kFillsOfBusyTexture) {
            look->fills = 0;
            break;
        }
        // Speckle: a search would spend its fills on specks; the frame's other
        // binarizations are taken for texture as after such a search.
        const bool speckle = e.speckle[0] || e.speckle[1];
        // The second look's own binarizations of busy print show finder-like
        // places all over; the edge-guided one keeps them to edges.
        auto worthSearching = [&](int p) {
            return !speckle && e.rows[p] >= kMinFinderRows && e.triple[p] &&
                   (kind == kEdge || e.places[p] <= kMaxPlacesOfAThreshold);
        };
        // A view whose every triple of places is one read (and failed) in an
        // earlier view, or lies where a view searched before showed three
        // places, would only find the same finder patterns again: its search
        // is skipped. It still counts against the searches the image
        // may have, so that the views after it are searched as before.
        auto seenBefore = [&](int p) {
            const FinderPlace* views[kSearchedViews];
            int counts[kSearchedViews];
            return !TripleBeyond(e, p, Known(*look, p, views, counts));
        };
        // The first path's search of its own binarization, straight.
        if (kind == kEdge && first != nullptr && firstLocator != nullptr && firstLocator->finderCount >= 0 &&
            firstLocator->finderCount < kMaxCandidateFinders && look->firstFills < kFillsOfTexture &&
            firstLocator->candidateCount <= kFirstCandidatesAgain)
            RememberSearched(look, e, 0);
        // The first path searched its own binarization straight already.
        bool straight = worthSearching(0) && !(kind == kEdge && first != nullptr);
        bool invertedPlaces = worthSearching(1);
        if (straight && seenBefore(0)) {
            ChargeSearch(look, f);
            straight = false;
        }
        if (invertedPlaces && seenBefore(1)) {
            ChargeSearch(look, f);
            invertedPlaces = false;
        }
        if (!straight && !invertedPlaces) {
            if (speckle) look->fills = 0;
            continue;
        }
        const uint8_t* b = edge;
        if (kind == kGlobal) BinarizeGlobal(f.grey, f.width, f.height, f.stride, level, bin);
        else if (kind == kLocal) BinarizeLocalMean(f.grey, f.width, f.height, f.stride, map, bin);
        if (b == nullptr) b = bin;
        // Finder-like places all over in both polarities: print tiled with
        // finder-like marks, whose searches assemble hundreds of triples.
        const bool busy = e.full[0] && e.full[1];
        if (straight && SearchAndRead(look, f, b, busy)) RememberSearched(look, e, 0);
        if (!look->found && invertedPlaces) {
            if (!haveInvertedGrey) Invert(f.grey, f.width, f.height, f.stride, invertedGrey);
            haveInvertedGrey = true;
            Invert(b, f.width, f.height, f.stride, inverted);
            if (SearchAndRead(look, inv, inverted, busy)) RememberSearched(look, e, 1);
        }
    }
    if (haveMap) ReleaseLocalMeanMap(&map);
    std::free(buffers);
    return hints;
}

// The quiet zone of a bordered copy: a symbol is no larger than the frame's
// short side, and its quiet zone (four modules of at least 21) is under a
// quarter of that.
int BorderPad(const Frame& f, int scale) { return std::min(f.width, f.height) * scale / 4 + 8; }

// The enlargement of a frame's bordered copy, 0 when even the copy without
// enlargement would exceed kBorderedCopyPixels. A long strip narrower than
// kTinySide is enlarged less (to kEnlargedCopyPixels): the copy is searched
// like a frame, and its cost follows its pixels.
int BorderScale(const Frame& f) {
    const int side = std::min(f.width, f.height);
    int scale = side < kTinySide ? std::min(8, (kTinySide + side - 1) / side) : 1;
    auto pixels = [&](int s) {
        const int pad = BorderPad(f, s);
        return static_cast<int64_t>(f.width * s + 2 * pad) * (f.height * s + 2 * pad);
    };
    while (scale > 1 && pixels(scale) > kEnlargedCopyPixels) --scale;
    return pixels(scale) > kBorderedCopyPixels ? 0 : scale;
}

// A copy of a small frame inside a light border, enlarged `scale` times by
// pixel repetition; null when out of memory.
uint8_t* BorderedCopy(const Frame& f, int scale, bool lightOnDark, int* outWidth, int* outHeight) {
    const int pad = BorderPad(f, scale);
    const int w = f.width * scale + 2 * pad, h = f.height * scale + 2 * pad;
    auto* out = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(w) * h));
    if (out == nullptr) return nullptr;
    const int level = HistogramSplitLevel(f.grey, f.width, f.height, f.stride);
    // The border takes the level of the symbol's light side.
    int64_t sum = 0, count = 0;
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) {
            const int g = f.grey[static_cast<size_t>(y) * f.stride + x];
            if (level >= 0 && (lightOnDark ? g < level : g >= level)) {
                sum += g;
                ++count;
            }
        }
    const int light = count > 0 ? static_cast<int>(sum / count) : (lightOnDark ? 0 : 255);
    std::memset(out, light, static_cast<size_t>(w) * h);
    for (int y = 0; y < f.height * scale; ++y) {
        const uint8_t* row = f.grey + static_cast<size_t>(y / scale) * f.stride;
        uint8_t* o = out + static_cast<size_t>(y + pad) * w + pad;
        for (int x = 0; x < f.width * scale; ++x) o[x] = row[x / scale];
    }
    *outWidth = w;
    *outHeight = h;
    return out;
}

}  // namespace

int SecondLookReadFrame(const uint8_t* grey, int width, int height, int stride, const uint8_t* firstBinarized,
                        const FinderLocator* firstLocator, int firstFills, uint8_t* matrix, SecondLookRead* out) {
    Look look{matrix, out, int64_t{16} * width * height};
    look.firstFills = firstFills;
    if (firstLocator != nullptr) look.mostFinders = std::max(0, firstLocator->finderCount);
    const Frame f{grey, width, height, stride};
    const Hints hints = LookAtFrame(&look, f, firstBinarized, firstLocator);
    // The bordered copy is for a tiny frame, or a symbol whose finder patterns
    // the searches found at least in part but could not read. Print full of
    // finder-like places in both polarities gets none: its copy shows the
    // same places again, and no symbol read in a copy came from such a frame.
    // Nor does a frame whose own candidate read sound at module centres:
    // the symbol those finder patterns belong to lies whole in the frame
    // (its format and timing modules beside the finders read), and no symbol
    // read in a copy came from a frame that had read any triple before.
    const bool tiny = std::min(width, height) < kTinySide;
    if (!look.found && !look.failed && (tiny || look.mostFinders >= 2) && !hints.busy && look.soundCount == 0 &&
        static_cast<int64_t>(width) * height <= kBorderedFramePixels) {
        for (bool lightOnDark : {false, true}) {
            if (look.found || look.failed) break;
            if (!(lightOnDark ? hints.inverted : hints.straight || tiny)) continue;
            // Fewer than two finder-like places in that polarity: no symbol for
            // the copy to show either (every symbol read in a copy showed at
            // least two in its frame).
            if (hints.places[lightOnDark ? 1 : 0] < kBorderedPlaces) continue;
            int w = 0, h = 0;
            const int scale = BorderScale(f);
            if (scale == 0) break;
            uint8_t* bordered = BorderedCopy(f, scale, lightOnDark, &w, &h);
            if (bordered == nullptr) {
                look.failed = true;
                break;
            }
            look.smallBudget = int64_t{16} * w * h;
            const Frame b{bordered, w, h, w};
            look.firstFills = 0;
            // The triples read in the frame are the same in its copy, moved by
            // the border; the copy only adds the finder patterns the frame's
            // edge cut. An enlarged copy is read anew: modules of a pixel or
            // two read there that did not in the frame. The second copy (a
            // dark border) has the first one's geometry: what the first
            // read, at module centres and mirrored, it reads the same.
            if (scale > 1) {
                if (!look.bordered) {
                    look.triedCount = 0;
                    look.searchedCount = 0;
                }
            } else if (!look.bordered) {
                const int pad = BorderPad(f, scale);
                auto move = [&](int v) { return v + pad; };
                for (int i = 0; i < look.triedCount; ++i)
                    for (Point& p : look.tried[i]) p = Point{move(p.x), move(p.y)};
                for (int v = 0; v < look.searchedCount; ++v)
                    for (int i = 0; i < look.searched[v].count; ++i) {
                        FinderPlace& q = look.searched[v].at[i];
                        q = FinderPlace{move(q.x), move(q.y), q.size, q.square};
                    }
            }
            look.bordered = true;
            LookAtFrame(&look, b, nullptr, nullptr);
            std::free(bordered);
        }
    }
    // Artistic print, where the searches found finder patterns in part.
    if (!look.found && !look.failed && look.mostFinders >= 2) {
        const int read = ReadPaperWhite(grey, width, height, stride, matrix, out);
        look.found = read == 1;
        look.failed = read < 0;
    }
    // A steep view, where a search found a finder pattern and the first
    // path did not spend its fills on texture. Print tiled with finder-like
    // marks has nested finders everywhere; a steep view of a symbol shows
    // a few places, far from full in both polarities.
    if (!look.found && !look.failed && firstBinarized != nullptr && look.mostFinders >= 1 &&
        firstFills < kTiltFills && !hints.busy) {
        const int read = ReadTiltedSymbol(grey, firstBinarized, width, height, stride, look.sound, look.soundCount,
                                          matrix, out);
        look.found = read == 1;
        look.failed = read < 0;
    }
    if (look.found) return 1;
    return look.failed ? -4 : 0;
}

}  // namespace vellum::qr
