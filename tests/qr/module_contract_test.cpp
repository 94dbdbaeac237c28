// The QR module through its descriptor: identification, argument checks,
// parameter block, structured append across calls, query, the diagnostic
// version message and every segment mode from rendered symbols.
#include "decoders/qr/qr_version_message.h"
#include "tests/qr/qr_test_util.h"

#include <gtest/gtest.h>
#include <zint.h>

#include <cstring>

namespace {

using qrtest::DecodeFrame;

const DecoderModule* Qr() { return GetQrDecoderModule(); }

// Returns the image by value. An ImageRecord built from it only points at its pixels, so the
// returned frame must stay alive until decode has run. The callers below rely on a frame of 640 x
// 480.
vt::GreyImage Frame(const std::string& data, const vt::ZintOptions& o = {}, double modulePx = 4) {
    vt::Placement p;
    p.modulePx = modulePx;
    return vt::RenderToFrame(vt::MustEncode(BARCODE_QRCODE, data, o), p);
}

TEST(QrDescriptor, IdentificationAndSmallEntries) {
    // The cast holds only while base sits at the very start of QrDecoderModule, so that one
    // address serves both the general and the QR view of the descriptor.
    const auto* m = reinterpret_cast<const QrDecoderModule*>(Qr());
    EXPECT_EQ(m->base.magic, DECODER_MODULE_MAGIC);
    EXPECT_EQ(m->base.symbologyType, 4u);
    EXPECT_EQ(m->base.formatVersion, 2u);
    EXPECT_EQ(m->base.formatRevision, 2u);
    EXPECT_EQ(m->base.symbologyCode, 34);
    EXPECT_STREQ(m->base.name(34), "QR CODE");
    EXPECT_EQ(m->base.name(35), nullptr);
    EXPECT_EQ(m->base.decodeMatrix, nullptr);
    EXPECT_NE(m->base.query, nullptr);
    EXPECT_EQ(m->defaultParams.magic, QR_PARAMS_MAGIC);

    // A zeroed block carries magic 0 and is refused: the caller has to stamp the magic before
    // asking for defaults.
    QrParams p{};
    EXPECT_EQ(m->base.getDefaultParams(nullptr), DECODER_NULL_POINTER);
    EXPECT_EQ(m->base.getDefaultParams(&p), DECODER_BAD_MAGIC);
    // With every byte at 0xAB first, the zeros read back below can only have been written by
    // getDefaultParams. The fill also overwrites the magic, hence its renewal on the next line.
    std::memset(&p, 0xAB, sizeof p);
    p.magic = QR_PARAMS_MAGIC;
    EXPECT_EQ(m->base.getDefaultParams(&p), DECODER_OK);
    EXPECT_EQ(p.structuredAppend, 0u);
    EXPECT_EQ(p.received[15], 0u);
    EXPECT_EQ(m->base.setDefaultParams(&p), DECODER_NOT_SUPPORTED);

    EXPECT_EQ(m->base.destroy(nullptr), DECODER_BAD_VALUE);
    // destroy answers a wrong magic with DECODER_BAD_VALUE, whereas decode answers it with
    // DECODER_BAD_MAGIC, as the "handle magic" row of ArgumentChecks shows.
    uint32_t notAHandle[64] = {0};
    EXPECT_EQ(m->base.destroy(notAHandle), DECODER_BAD_VALUE);
    void* h = m->base.create();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(*static_cast<uint32_t*>(h), QR_HANDLE_MAGIC);
    EXPECT_EQ(m->base.destroy(h), DECODER_OK);
}

TEST(QrDecode, ArgumentChecks) {
    void* h = Qr()->create();
    uint8_t pixels[32 * 32] = {0};
    QrParams good{QR_PARAMS_MAGIC, 0, 0, 0, 0, {}};
    QrParams bad{0x1234, 0, 0, 0, 0, {}};
    uint32_t badHandle[64] = {0x11111111};
    // One call to decode and its outcome. A false image or result passes a null pointer in that
    // place; a null params is itself a valid argument.
    struct Case {
        const char* name;
        void* handle;
        QrParams* params;
        bool image;
        uint32_t magic, format, width, height;
        bool result;
        int status;
    };
    // Each row but the last spoils one argument and keeps the others valid, so the status names
    // that check. The last row is fully valid but shows 32 x 32 equal pixels, which gets past the
    // checks and finds nothing.
    const Case cases[] = {
        {"null handle", nullptr, &good, true, IMAGE_RECORD_MAGIC, 2, 32, 32, true, DECODER_NULL_POINTER},
        {"handle magic", badHandle, &good, true, IMAGE_RECORD_MAGIC, 2, 32, 32, true, DECODER_BAD_MAGIC},
        {"params magic", h, &bad, true, IMAGE_RECORD_MAGIC, 2, 32, 32, true, DECODER_BAD_MAGIC},
        {"null image", h, &good, false, IMAGE_RECORD_MAGIC, 2, 32, 32, true, DECODER_NULL_POINTER},
        {"null result", h, &good, true, IMAGE_RECORD_MAGIC, 2, 32, 32, false, DECODER_NULL_POINTER},
        {"image magic", h, &good, true, 0, 2, 32, 32, true, DECODER_BAD_MAGIC},
        {"pixel format", h, nullptr, true, IMAGE_RECORD_MAGIC, 1, 32, 32, true, DECODER_BAD_FORMAT},
        {"height 0", h, &good, true, IMAGE_RECORD_MAGIC, 2, 32, 0, true, DECODER_BAD_VALUE},
        {"width 0", h, &good, true, IMAGE_RECORD_MAGIC, 2, 0, 32, true, DECODER_BAD_VALUE},
        {"blank frame", h, nullptr, true, IMAGE_RECORD_MAGIC, 2, 32, 32, true, DECODER_NOT_FOUND},
    };
    for (const Case& c : cases) {
        // Built afresh for each row because decode writes into the record, as the stride and
        // symbology checks of the next test show.
        ImageRecord image{c.magic, c.format, 0, c.width, 0, c.height, pixels};
        // A non-null address that is compared but never followed. It separates a result left alone
        // from one set to null.
        auto* sentinel = reinterpret_cast<DecodeResult*>(&image);
        DecodeResult* result = sentinel;
        // An unlikely start value: count has to keep it through every failure, DECODER_NOT_FOUND
        // included.
        int32_t count = -7;
        const int status = Qr()->decode(c.handle, c.params, c.image ? &image : nullptr,
                                        c.result ? &result : nullptr, &count);
        EXPECT_EQ(status, c.status) << c.name;
        EXPECT_EQ(count, -7) << c.name;
        // Once the arguments pass, decode clears the result pointer even when no symbol is found;
        // a rejected argument leaves it as it was.
        if (c.status == DECODER_NOT_FOUND) {
            EXPECT_EQ(result, nullptr) << c.name;
        } else if (c.result) {
            EXPECT_EQ(result, sentinel) << c.name << ": result touched";
        }
    }
    Qr()->destroy(h);
}

TEST(QrDecode, SuccessFillsRecordImageAndCount) {
    auto frame = Frame("HELLO QR");
    const DecoderModule* m = Qr();
    void* h = m->create();
    // The stride of 3 is below the width of 640 on purpose, to exercise the correction checked
    // after the call.
    ImageRecord image{IMAGE_RECORD_MAGIC, 2, 0, 640, 3, 480, frame.pixels.data()};
    DecodeResult* result = nullptr;
    int32_t count = 0;
    ASSERT_EQ(m->decode(h, nullptr, &image, &result, &count), DECODER_OK);
    EXPECT_EQ(image.stride, 640u);  // raised to the width
    EXPECT_EQ(image.symbology, 34);
    EXPECT_EQ(count, 1);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->magic, DECODE_RESULT_MAGIC);
    EXPECT_EQ(result->version, 1);
    EXPECT_EQ(result->symbology, 34);
    EXPECT_EQ(result->extra, nullptr);
    // The length counts the 8 characters without the terminating zero, which the string comparison
    // below needs.
    EXPECT_EQ(result->length, 8);
    EXPECT_STREQ(reinterpret_cast<char*>(result->text), "HELLO QR");
    // query takes no handle, so it is read directly after the decode it reports on: 1 here, 0
    // after the blank frame.
    EXPECT_EQ(m->query(), 1);
    EXPECT_EQ(m->freeResults(result, 1), DECODER_OK);
    // A frame without finder patterns resets the query.
    vt::GreyImage blank(640, 480, 200);
    image.pixels = blank.pixels.data();
    // The count pointer may be null.
    EXPECT_EQ(m->decode(h, nullptr, &image, &result, nullptr), DECODER_NOT_FOUND);
    EXPECT_EQ(m->query(), 0);
    m->destroy(h);
}

TEST(QrDecode, SegmentModesEciAndGs1) {
    struct Case {
        const char* name;
        std::string data;
        int inputMode;
        int eci;
        std::string expected;
    };
    // The 23 digits leave a last group of two after seven groups of three. With an ECI the text
    // gains "]Q2", a backslash and six digits, and a data backslash is doubled to stay distinct
    // from that escape. GS1 text gains "]Q3"; field 01 has a fixed length and needs no separator,
    // field 10 does. The literals are split after \x1d because the escape would otherwise swallow
    // the digits 21.
    const Case cases[] = {
        {"numeric", "31415926535897932384626", DATA_MODE, 0, "31415926535897932384626"},
        {"alphanumeric", "HTTP://EXAMPLE.COM/A-B", DATA_MODE, 0, "HTTP://EXAMPLE.COM/A-B"},
        {"byte", "mixed case bytes \x01\x7f\xff", DATA_MODE, 0, "mixed case bytes \x01\x7f\xff"},
        {"kanji", "\xe6\xbc\xa2\xe5\xad\x97", UNICODE_MODE, 0, "\x8a\xbf\x8e\x9a"},  // UTF-8 in, Shift JIS out
        {"eci 26 with backslash", "a\\b", DATA_MODE, 26, "]Q2\\000026a\\\\b"},
        {"gs1", "[01]09501101530003[10]AB12", GS1_MODE, 0, "]Q301095011015300031" "0AB12"},
        // A "%" in a byte segment is data, also under FNC1; the separator is GS.
        {"gs1 byte percent", "[10]ab%c[21]x1", GS1_MODE, 0, "]Q310ab%c\x1d" "21x1"},
        {"gs1 alphanumeric percent", "[10]AB%C[21]X1", GS1_MODE, 0, "]Q310AB%C\x1d" "21X1"},
    };
    for (const Case& c : cases) {
        vt::ZintOptions o;
        o.inputMode = c.inputMode;
        o.eci = c.eci;
        const auto r = DecodeFrame(Frame(c.data, o));
        EXPECT_EQ(r.status, 0) << c.name;
        EXPECT_EQ(r.text, c.expected) << c.name;
    }
}

TEST(QrDecode, StructuredAppendAcrossCalls) {
    auto part = [](int index, int count, const std::string& id, const std::string& data) {
        vt::ZintOptions o;
        // The encoder counts parts from 1, while received and lastIndex count from 0.
        o.structAppIndex = index + 1;
        o.structAppCount = count;
        o.structAppId = id;
        return Frame(data, o);
    };
    const DecoderModule* m = Qr();
    // Handle and parameter block must both live through the whole sequence: the calls below build
    // on what earlier ones left behind.
    void* h = m->create();
    QrParams p{QR_PARAMS_MAGIC, 1, 1, 0, 0, {}};

    // The middle part comes first: it is filed under its own index, not by arrival, and its text
    // is withheld.
    auto r = DecodeFrame(part(1, 3, "77", "PART B "), h, &p);
    EXPECT_EQ(r.status, DECODER_SA_STORED);
    EXPECT_EQ(r.text, "");
    EXPECT_EQ(p.restart, 0u);
    EXPECT_EQ(p.expectedParts, 3u);
    EXPECT_EQ(p.lastIndex, 1u);
    EXPECT_EQ(p.received[1], 1u);
    EXPECT_EQ(p.received[0], 0u);

    p.restart = 1;  // restart is honoured before the part is filed
    r = DecodeFrame(part(0, 3, "77", "PART A "), h, &p);
    EXPECT_EQ(r.status, DECODER_SA_STORED);
    EXPECT_EQ(p.received[1], 0u) << "restart dropped the earlier part";
    r = DecodeFrame(part(1, 3, "77", "PART B "), h, &p);
    EXPECT_EQ(r.status, DECODER_SA_STORED);
    EXPECT_EQ(p.received[0], 1u);
    EXPECT_EQ(p.received[1], 1u);

    r = DecodeFrame(part(0, 3, "77", "PART A "), h, &p);
    EXPECT_EQ(r.status, DECODER_SA_DUPLICATE);
    // lastIndex follows the symbol just read, even when its part is not filed.
    EXPECT_EQ(p.lastIndex, 0u);

    // Same index and count but another id. The part is refused and slot 2 stays free, so "PART C"
    // can still complete the sequence below.
    r = DecodeFrame(part(2, 3, "78", "OTHER"), h, &p);
    EXPECT_EQ(r.status, DECODER_SA_MISMATCH);
    EXPECT_EQ(p.lastIndex, 2u);

    // A plain symbol is delivered at once and leaves the open sequence intact; only the status
    // tells that parts are still awaited.
    r = DecodeFrame(Frame("PLAIN"), h, &p);
    EXPECT_EQ(r.status, DECODER_SA_IN_PROGRESS);
    EXPECT_EQ(r.text, "PLAIN");
    EXPECT_EQ(r.count, 1);
    EXPECT_EQ(p.expectedParts, 3u);

    r = DecodeFrame(part(2, 3, "77", "PART C"), h, &p);
    EXPECT_EQ(r.status, DECODER_OK);
    // The repeated part A appears once and the refused "OTHER" not at all.
    EXPECT_EQ(r.text, "PART A PART B PART C");

    // The sequence is gone: a plain symbol is plain again.
    r = DecodeFrame(Frame("PLAIN"), h, &p);
    EXPECT_EQ(r.status, DECODER_OK);
    m->destroy(h);
}

TEST(QrDecode, StructuredAppendOffReturnsPartsOnTheirOwn) {
    vt::ZintOptions o;
    o.structAppIndex = 2;
    o.structAppCount = 2;
    o.structAppId = "5";
    // A null parameter block must act like one with structured append switched off, which is tried
    // after the loop.
    for (QrParams* params : {static_cast<QrParams*>(nullptr)}) {
        const auto r = DecodeFrame(Frame("SECOND", o), nullptr, params);
        EXPECT_EQ(r.status, DECODER_OK);
        EXPECT_EQ(r.text, "SECOND");
    }
    QrParams off{QR_PARAMS_MAGIC, 0, 0, 0, 0, {}};
    const auto r = DecodeFrame(Frame("SECOND", o), nullptr, &off);
    EXPECT_EQ(r.status, DECODER_OK);
    // No sequence was opened, though the symbol says it is part 2 of 2.
    EXPECT_EQ(off.expectedParts, 0u);
}

TEST(QrDecode, DestroyReleasesStoredParts) {
    // Under the sanitizer build a leak here fails the run.
    vt::ZintOptions o;
    o.structAppIndex = 1;
    o.structAppCount = 2;
    o.structAppId = "9";
    void* h = Qr()->create();
    QrParams p{QR_PARAMS_MAGIC, 1, 0, 0, 0, {}};
    // One part of two never completes the sequence, so its text is still held by the handle when
    // destroy runs.
    EXPECT_EQ(DecodeFrame(Frame("FIRST HALF", o), h, &p).status, DECODER_SA_STORED);
    EXPECT_EQ(Qr()->destroy(h), DECODER_OK);
}

// A symbol whose whole text is the command yields the diagnostic message instead. The match is
// exact in length and case: a missing or additional tilde, or lower case, makes it ordinary data.
TEST(QrDecode, VersionMessage) {
    const auto r = DecodeFrame(Frame("~~VELLUM:SHOW:VERSION~"));
    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(r.text.size(), 91u);
    EXPECT_NE(r.text.find("version 5.3.4 build 2132"), std::string::npos);
    // Near misses are returned as they are.
    for (const char* other : {"~~VELLUM:SHOW:VERSION", "~~VELLUM:SHOW:VERSION~~", "~~vellum:show:version~"}) {
        const auto o = DecodeFrame(Frame(other));
        EXPECT_EQ(o.text, other);
    }
}

TEST(QrDecode, TwoSymbolsInAFrameGiveExactlyOneText) {
    // Version 2 has 25 modules a side, so 100 pixels at 4 each. Centred at 170 and 470, the
    // symbols span about 120 to 220 and 420 to 520, well clear of the seam at 320 where the halves
    // are joined.
    vt::ZintOptions o;
    o.option2 = 2;
    const vt::SymbolMatrix left = vt::MustEncode(BARCODE_QRCODE, "LEFT", o);
    const vt::SymbolMatrix right = vt::MustEncode(BARCODE_QRCODE, "RIGHT", o);
    vt::Placement p;
    p.modulePx = 4;
    p.centerX = 170;
    vt::GreyImage frame = vt::RenderToFrame(left, p);
    p.centerX = 470;
    const vt::GreyImage other = vt::RenderToFrame(right, p);
    for (int y = 0; y < 480; ++y)
        for (int x = 320; x < 640; ++x) frame.at(x, y) = other.at(x, y);
    const auto r = DecodeFrame(frame);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.count, 1);
    // Which symbol wins is left open; the texts must not be merged.
    EXPECT_TRUE(r.text == "LEFT" || r.text == "RIGHT") << r.text;
}

TEST(QrDecode, FreeResultsChecksRecords) {
    EXPECT_EQ(Qr()->freeResults(nullptr, 1), DECODER_OK);
    DecodeResult r{};
    r.magic = DECODE_RESULT_MAGIC;
    r.version = 2;
    EXPECT_EQ(Qr()->freeResults(&r, 1), DECODER_BAD_VALUE);
    // The version is still 2 here, yet the status changes to the magic's: the magic is checked
    // before the version.
    r.magic = 0;
    EXPECT_EQ(Qr()->freeResults(&r, 1), DECODER_BAD_MAGIC);
}

}  // namespace
