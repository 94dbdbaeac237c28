/*
 * Splits corrected data bits into mode segments and writes their text in two passes. ParseSegments
 * scans each segment to find its end and byte count, and links a DeMode object for it into the
 * list. WriteText then sizes the output from the total and lets each object decode itself in
 * stream order. Decoding writes through a bare pointer, so the counts in ScanSegment must never
 * fall below what the Decode methods write.
 */
#include "decoders/hanxin/data_segments.h"

#include <cstddef>
#include <new>

#include "decoders/framework/module_contract.h"

namespace hx {

// Leaves bits and bitCount alone, because ParseSegments clears the list before reading them.
void SegmentList::Clear() {
    while (head != nullptr) {
        DeMode* next = head->next;
        delete head;
        head = next;
    }
    segmentCount = 0;
    totalLength = 0;
}

namespace {

class Reader {
public:
    Reader(const uint8_t* bits, int count) : bits_(bits), count_(count) {}
    // Next n bits, or -1 when fewer than n are left.
    int32_t Take(int n) {
        // A failed read leaves the position unchanged. The widest read here is 21 bits, so a valid
        // value cannot be mistaken for -1.
        if (pos_ + n > count_) return -1;
        const uint32_t v = ReadBits(bits_, pos_, n);
        pos_ += n;
        return static_cast<int32_t>(v);
    }
    int pos() const { return pos_; }
    bool Skip(int n) {
        if (pos_ + n > count_) return false;
        pos_ += n;
        return true;
    }

private:
    const uint8_t* bits_;
    int count_;
    int pos_ = 0;
};

// Scans one segment's content after its indicator; returns the number of
// bytes it will write, or -10.
int ScanSegment(Reader& rd, int mode) {
    switch (mode) {
        case kModeNumeric: {
            int groups = 0;
            for (;;) {
                const int32_t g = rd.Take(10);
                if (g < 0) return kStatusBadStream;
                // Values 1021 to 1023 close the segment and say that the last group has 1 to 3
                // digits. For 12345 the values are 123, 45, 1022, giving 3 * (2 - 1) + 2 = 5
                // bytes. Values 1000 to 1020 are counted here and rejected in Decode.
                if (g >= 1021) {
                    if (groups == 0) return kStatusBadStream;
                    return 3 * (groups - 1) + (g - 1020);
                }
                ++groups;
            }
        }
        case kModeText: {
            int n = 0;
            for (;;) {
                const int32_t v = rd.Take(6);
                if (v < 0) return kStatusBadStream;
                if (v == 63) return n;
                // The sub-mode switch 62 writes nothing, so it must not be counted.
                if (v != 62) ++n;
            }
        }
        case kModeBinary: {
            const int32_t n = rd.Take(13);
            if (n < 0 || !rd.Skip(8 * n)) return kStatusBadStream;
            return n;
        }
        case kModeRegion1:
        case kModeRegion2: {
            int n = 0;
            for (;;) {
                const int32_t v = rd.Take(12);
                if (v < 0) return kStatusBadStream;
                if (v == 4095) return n;
                // Each value becomes two bytes, except the region switch 4094, which writes none.
                if (v != 4094) n += 2;
            }
        }
        case kModeDoubleByte: {
            int n = 0;
            for (;;) {
                const int32_t v = rd.Take(15);
                if (v < 0) return kStatusBadStream;
                if (v == 32767) return n;
                n += 2;
            }
        }
        case kModeFourByte:
            // One character of fixed size, with no closing value to look for.
            return rd.Take(21) < 0 ? kStatusBadStream : 4;
        default:
            return kStatusBadStream;
    }
}

// The range starts at the 4-bit indicator, not after it, because each Decode skips or reads the
// indicator itself. The default case is the four-byte mode, since ScanSegment has already refused
// unknown modes.
DeMode* MakeSegment(const uint8_t* bits, int mode, int cursor, int end) {
    switch (mode) {
        case kModeNumeric: return new (std::nothrow) NumberDeMode(bits, cursor, end);
        case kModeText: return new (std::nothrow) TextDeMode(bits, cursor, end);
        case kModeBinary: return new (std::nothrow) BinaryDeMode(bits, cursor, end);
        case kModeRegion1:
        case kModeRegion2: return new (std::nothrow) GB18030TEXTDeMode(bits, cursor, end);
        case kModeDoubleByte: return new (std::nothrow) GB18030Byte2DeMode(bits, cursor, end);
        default: return new (std::nothrow) GB18030Byte4DeMode(bits, cursor, end);
    }
}

// Skips the ECI designator after an ECI indicator: one, two or three bytes
// announced by a leading 0, 10 or 110.
bool SkipEciDesignator(Reader& rd) {
    const int32_t first = rd.Take(1);
    if (first < 0) return false;
    // The prefix and the skipped bits make 8, 16 or 24 bits in total. The designator's value is
    // not used, so it has no effect on the text.
    if (first == 0) return rd.Skip(7);
    const int32_t second = rd.Take(1);
    if (second < 0) return false;
    if (second == 0) return rd.Skip(14);
    const int32_t third = rd.Take(1);
    // Covers both a prefix of 111 and a missing bit, which reads as -1.
    if (third != 0) return false;
    return rd.Skip(21);
}

}  // namespace

int ParseSegments(SegmentList& list) {
    list.Clear();
    const int total = list.bitCount;
    if (total <= 4) return 0;
    Reader rd(list.bits, total);
    DeMode* tail = nullptr;
    // Four or fewer remaining bits cannot hold an indicator with content, so they are ignored and
    // an end indicator is optional.
    while (rd.pos() < total - 4) {
        const int start = rd.pos();
        const int32_t mode = rd.Take(4);
        if (mode < 0 || mode > kModeEci) return kStatusBadStream;
        if (mode == kModeEnd) break;
        if (mode == kModeEci) {
            if (!SkipEciDesignator(rd)) return kStatusBadStream;
            continue;
        }
        const int bytes = ScanSegment(rd, mode);
        // On an error the segments linked so far stay in the list, which frees them on its next
        // Clear or destruction.
        if (bytes < 0) return bytes;
        DeMode* seg = MakeSegment(list.bits, mode, start, rd.pos());
        if (seg == nullptr) return DECODER_NO_MEMORY;
        // Appending at the tail keeps stream order, which is the order in which the text is
        // written.
        if (tail == nullptr) list.head = seg; else tail->next = seg;
        tail = seg;
        ++list.segmentCount;
        list.totalLength += bytes;
    }
    return 0;
}

int WriteText(const uint8_t* bits, int bitCount, std::vector<uint8_t>& text) {
    text.clear();
    SegmentList list;
    list.bits = bits;
    list.bitCount = bitCount;
    int status = ParseSegments(list);
    if (status != 0) return status;
    text.resize(static_cast<std::size_t>(list.totalLength));
    uint8_t* begin = text.data();
    uint8_t* out = begin;
    // Each Decode moves out forward, so the next segment continues where the last one stopped.
    for (DeMode* seg = list.head; seg != nullptr; seg = seg->next) {
        status = seg->Decode(&out);
        if (status != 0) break;
    }
    // Every value was checked while writing; the count must still agree.
    if (status == 0 && out - begin != list.totalLength) status = kStatusBadStream;
    if (status != 0) text.clear();
    return status;
}

}  // namespace hx
