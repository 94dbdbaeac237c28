// Status codes used inside the QR module, beside the contract's shared ones.
#ifndef VELLUM_QR_STATUS_H
#define VELLUM_QR_STATUS_H

namespace vellum::qr {

// Symbol reader and candidates.
constexpr int kTopLeftAbsent = -1539;
constexpr int kNoVersionBlock = -1540;
constexpr int kVersionMismatch = -1541;
constexpr int kNoFormatWord = -1542;
constexpr int kTooManyOutside = -1544;
constexpr int kNotCorrectable = -1545;
constexpr int kModuleTooSmall = -1546;
constexpr int kFindersTooClose = -1547;
constexpr int kCollinear = -1548;
constexpr int kTooFewFinders = -1549;
constexpr int kTooFewGridCells = -1551;

// Matrix and bit-stream decoding.
constexpr int kFormatUncorrectable = -1665;
constexpr int kBadEcLevel = -1666;
constexpr int kBadMask = -1667;
constexpr int kCodewordOverrun = -1668;
constexpr int kBlockUncorrectable = -1669;
constexpr int kBadHanziHeader = -1670;
constexpr int kBadMode = -1671;
constexpr int kBadAppendIndex = -1672;
constexpr int kBadStream = -1674;

// Readers: no decodable matrix.
constexpr int kReadFailed = -9;

}  // namespace vellum::qr

#endif
