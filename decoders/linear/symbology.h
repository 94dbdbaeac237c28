// Symbology descriptors of the linear decoder and the module's symbology table.
//
// Every symbology supplies a pattern descriptor (module geometry, quiet-zone
// ratios and the character lookup) and a symbology descriptor (the operations
// used by the guard search, the scan-line reader and the vote).
#ifndef VELLUM_LINEAR_SYMBOLOGY_H
#define VELLUM_LINEAR_SYMBOLOGY_H

#include <stdint.h>

namespace vellum::linear {

// Symbology codes in results and in the image record.
inline constexpr int32_t kCodeCode39 = 17;
inline constexpr int32_t kCodeCode128 = 18;
inline constexpr int32_t kCodeCode93 = 19;
inline constexpr int32_t kCodeItf = 20;
inline constexpr int32_t kCodeEan13 = 21;
inline constexpr int32_t kCodeEan8 = 22;
inline constexpr int32_t kCodeUpcA = 23;
inline constexpr int32_t kCodeUpcE = 24;
inline constexpr int32_t kCodeEan128 = 25;
inline constexpr int32_t kCodeCodabar = 26;

// Pattern kinds of a character read.
inline constexpr int kKindStart = 0;  // start pattern with its first character
inline constexpr int kKindChar = 1;   // one character
inline constexpr int kKindStop = 2;   // last character with the stop pattern

// Marks a character position that a scan line could not read.
inline constexpr uint8_t kUnreadable = 255;

// Lookup failures.
inline constexpr int kLookupBadStart = -513;
inline constexpr int kLookupBadStop = -514;
inline constexpr int kLookupUnknown = -515;

struct PatternDescriptor {
    int32_t code;
    int32_t symbolElements;  // smallest whole symbol; informational
    int32_t maxModule;
    int32_t charElements;
    int32_t charModules;
    int32_t startExtraElements;
    int32_t startExtraModules;
    int32_t stopExtraElements;
    int32_t stopExtraModules;
    int32_t startQuietNum;
    int32_t stopQuietNum;
    int32_t startQuietDen;
    int32_t stopQuietDen;
    int (*lookup)(const int* modules, int kind);
};

using MatchCharacterFn = int (*)(const int32_t* widths, int32_t* outWidth,
                                 const PatternDescriptor* pattern, int kind, int direction);

struct SymbologyDescriptor {
    int32_t code;
    const char* name;
    const PatternDescriptor* pattern;
    int (*isStartValue)(int value);
    int (*isStopValue)(int value);
    int (*elementCountOk)(int elements);
    MatchCharacterFn matchCharacter;
    // Decodes every character position of one line (widths from the first
    // element of the start pattern) into values; kUnreadable where unreadable.
    int (*decodeLine)(const int32_t* widths, int elements, uint8_t* values);
    int (*positionCount)(int elements);
    // Checks the check characters and replaces the malloc-owned value buffer
    // by the text (malloc-owned, NUL-terminated). Returns the text length
    // (> 0) or -1; on failure the value buffer is left as it was.
    int (*finish)(uint8_t** values, int count);
    int (*valueCount)();
};

struct SymbologyEntry {
    const SymbologyDescriptor* descriptor;
    bool enabled;
    bool found;
};

inline constexpr int kSymbologyCount = 8;

// The table in its fixed order: Code 128, Code 39, Code 93, EAN-13, EAN-8,
// UPC-E, Interleaved 2 of 5, Codabar.
SymbologyEntry* SymbologyTable();
const SymbologyEntry* FindSymbology(int32_t code);

// Options read by the finish operations; set from the parameter block at
// every decode call.
struct LinearOptions {
    bool code39CheckDigit;
    bool code39FullAscii;
    bool itfCheckDigit;
};
LinearOptions& Options();

// Whether no check character protects the texts of a symbology as the
// options stand (Code 39 and Interleaved 2 of 5 without their check
// options, Codabar): these are held to stricter reading rules.
bool TextUnchecked(int32_t code);

extern const SymbologyDescriptor kCode128Symbology;
extern const SymbologyDescriptor kCode39Symbology;
extern const SymbologyDescriptor kCode93Symbology;
extern const SymbologyDescriptor kEan13Symbology;
extern const SymbologyDescriptor kEan8Symbology;
extern const SymbologyDescriptor kUpcESymbology;
extern const SymbologyDescriptor kItfSymbology;
extern const SymbologyDescriptor kCodabarSymbology;

// UPC-E's finish for number system 1 (the parity patterns complemented),
// which the UPC-E descriptor's own finish (number system 0) does not read.
int UpcEFinishSystemOne(uint8_t** values, int count);

// Replaces *values by a malloc-owned copy of text (plus a NUL byte).
// Returns length, or -1 when memory runs out (then *values is unchanged).
int ReplaceWithText(uint8_t** values, const uint8_t* text, int length);

}  // namespace vellum::linear

#endif
