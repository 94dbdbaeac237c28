// The QR module's second look: what a decode call tries after the first path
// read nothing in the frame. Other binarizations feed the same finder search,
// candidates are read again at module centres (straight and mirrored),
// light-on-dark symbols are searched in the inverted frame, and small frames
// whose symbol fills them get a light border (a quiet zone cut by the image
// edge) and, when tiny, an enlargement. Every text passes the same format,
// version and Reed-Solomon checks as the first path's.
#ifndef VELLUM_QR_SECOND_LOOK_H
#define VELLUM_QR_SECOND_LOOK_H

#include "decoders/qr/qr_bitstream.h"
#include "decoders/qr/qr_finder.h"

#include <cstdint>

namespace vellum::qr {

struct SecondLookRead {
    uint8_t* text;  // malloc-owned, NUL-terminated
    int32_t length;
    AppendInfo append;
};

// firstBinarized and firstLocator are the first path's binarization of the
// frame and its finder search (with candidates assembled, or none), and
// firstFills the centre flood fills that search made.
// matrix: kMatrixBytes. 1 when a symbol was read, 0 when not, -4.
int SecondLookReadFrame(const uint8_t* grey, int width, int height, int stride, const uint8_t* firstBinarized,
                        const FinderLocator* firstLocator, int firstFills, uint8_t* matrix,
                        SecondLookRead* out);

}  // namespace vellum::qr

#endif
