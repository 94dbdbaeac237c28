// The second look's cheap look at one binarization before its finder search:
// every third row is cut into runs, a dark-light-dark-light-dark sequence in
// finder proportions is cross-checked down the column through its centre
// run, and the confirmed spots are gathered into places. A search needs
// three places whose finder sizes agree; rows of texture or of a large
// symbol's modules give finder-like runs on nearly every row, but rarely
// three square spots of one size.
#ifndef VELLUM_QR_FINDER_EVIDENCE_H
#define VELLUM_QR_FINDER_EVIDENCE_H

#include "decoders/framework/geometry.h"
#include "decoders/qr/qr_second_look_binarize.h"

#include <cstdint>

namespace vellum::qr {

// Where dark is: a binarized image (0 dark), a global level (grey < level)
// or a local mean map (grey < the map's level of the block).
struct DarkRule {
    const uint8_t* grey;
    const uint8_t* bin;  // when not null
    int level;
    const LocalMeanMap* map;  // when not null and bin is null
    int width, height, stride;
};

// Places one polarity remembers; a frame with more is texture, and three of
// them are all a search needs to be worth its cost.
constexpr int kEvidencePlaces = 48;

struct FinderPlace {
    int x, y, size;  // size: the finder's width in pixels
    bool square;     // the fourth line through it (the other diagonal) cuts finder runs too
};

struct FinderEvidence {
    int rows[2];     // rows with finder-like runs: [0] dark on light, [1] light on dark
    int places[2];   // distinct places where a row's run was confirmed down its column
    bool triple[2];  // three places whose finder sizes agree within a factor of two
    bool speckle[2]; // places everywhere, most of them a few pixels wide
    bool full[2];    // more places than are remembered
    FinderPlace at[2][kEvidencePlaces];  // the places[p] places of each polarity
};

FinderEvidence LookForFinders(const DarkRule& rule);

// Whether the lines through a spot count the steps left inside the frame
// instead of testing every step against its edges (the same runs): on by
// default, off only for tests that compare the two forms.
void SetFinderEvidenceShortcuts(bool on);

// Finder patterns an image was searched for already: triples of centres
// that were read, and the places of the views that were searched whole.
struct KnownFinders {
    const Point (*triples)[3];
    int tripleCount;
    const FinderPlace* const* views;
    const int* viewPlaces;
    int viewCount;
};

// Whether the evidence shows, in polarity p, a triple of places (as
// `triple[p]` counts them) with two square places at least (as the reads
// want of the finder patterns they read) that is neither one of the known
// triples (three centres in any order) nor three places of one known view:
// a place is at a known centre or place when it lies within a third of its
// size.
bool TripleBeyond(const FinderEvidence& e, int p, const KnownFinders& known);

// How many of the lines through the dark pixel (x, y), across, down and
// along both diagonals, cut dark-light-dark-light-dark runs close to
// 1:1:3:1:1, each run at most `limit` long: concentric squares do along
// every line, the finder-like corner marks of other symbologies do not.
int SquareFinderLines(const DarkRule& rule, int x, int y, int limit);

}  // namespace vellum::qr

#endif
