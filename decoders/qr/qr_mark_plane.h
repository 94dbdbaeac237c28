// The finder search's hit marks of one direction: a byte per pixel, a line
// (row or column) after the other, on the thread's kept block.
#ifndef VELLUM_QR_MARK_PLANE_H
#define VELLUM_QR_MARK_PLANE_H

#include "decoders/qr/qr_finder_scratch.h"

#include <cstddef>
#include <cstdint>

namespace vellum::qr {

// Each line is padded with two clear bytes before and six after so that the
// five positions around any pixel of it can be read as one 64-bit word.
struct MarkPlane {
    uint8_t* bytes = nullptr;
    size_t pitch = 0;
    size_t capacity = 0;
    int dirtyFirst = INT32_MAX, dirtyLast = -1;  // the lines written

    // The bytes a plane of `lines` lines of `length` pixels takes.
    static size_t Bytes(int lines, int length) { return static_cast<size_t>(lines) * (static_cast<size_t>(length) + 8); }

    // A clear plane on the thread's kept block (kept clear: each plane
    // clears the lines it wrote when it hands the block back), at least
    // `room` bytes large: the rows' plane asks for room for the columns'
    // one too, which then takes the same block again.
    bool Allocate(int lines, int length, size_t room) {
        pitch = static_cast<size_t>(length) + 8;
        const size_t need = Bytes(lines, length);
        bytes = static_cast<uint8_t*>(TakeZeroedFinderBlock(kBlockMarks, room > need ? room : need, &capacity));
        dirtyFirst = INT32_MAX;
        dirtyLast = -1;
        return bytes != nullptr;
    }
    void Dirty(int line) {
        dirtyFirst = line < dirtyFirst ? line : dirtyFirst;
        dirtyLast = line > dirtyLast ? line : dirtyLast;
    }
    void Release() {
        if (bytes != nullptr && dirtyLast >= dirtyFirst)
            ClearFinderBytes(bytes + static_cast<size_t>(dirtyFirst) * pitch,
                             static_cast<size_t>(dirtyLast - dirtyFirst + 1) * pitch);
        GiveFinderBlock(kBlockMarks, bytes, capacity);
        bytes = nullptr;
        capacity = 0;
    }
    uint8_t* Line(int line) const { return bytes + static_cast<size_t>(line) * pitch + 2; }
};

}  // namespace vellum::qr

#endif
