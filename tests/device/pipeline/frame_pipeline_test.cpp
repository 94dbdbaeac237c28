/*
 * Feeds YUY2 frames to CSampleGrabberCB::BufferCB and checks what comes out: chip registers,
 * stored text, window messages and pauses. With an open unit, a frame first writes the activity
 * register, then has its size and length checked and its luma extracted; after that the enabled
 * steps run in the order linear, QR, Han Xin, Data Matrix and PDF417. A symbol found makes a beep,
 * goes to the result slot and is posted to the window. The decoders are test modules with shared
 * counters, and the clock records sleeps instead of waiting, so both need a reset when a test runs
 * several rounds.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/sample_grabber.h"
#include "platform/clock.h"
#include "platform/sim/sim_scan_chip.h"
#include "platform/sim/virtual_clock.h"
#include "platform/window_messages.h"
#include "tests/device/pipeline/test_modules.h"

namespace {

using K = TestModuleKind;

// A YUY2 frame whose Y byte of pixel i is luma(i) and whose chroma bytes are 0x80.
std::vector<BYTE> YuyvFrame(int w, int h, BYTE (*luma)(std::size_t) = [](std::size_t i) {
    return static_cast<BYTE>(i % 251);
}) {
    // Two bytes per pixel, with luma at the even positions. The default pattern repeats after 251
    // pixels, which does not divide the width of 640, so neighbouring rows differ: pixel 640, the
    // first of row 1, has the value 138.
    std::vector<BYTE> frame(2u * static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0x80);
    for (std::size_t i = 0; i < frame.size() / 2; ++i) frame[2 * i] = luma(i);
    return frame;
}

class FramePipeline : public ::testing::Test {
protected:
    // The modules' state is shared between tests, so it is reset before and after each one. The
    // chip records are cleared after the open, which leaves just the traffic of the frames.
    void SetUp() override {
        ResetTestModules();
        ASSERT_EQ(grabber.m_extensionUnit.OpenExtensionUnit(MakeSimScanBoxFilter(chip)), S_OK);
        chip->ClearRecords();
        grabber.m_frameWidth = 640;
        grabber.m_frameHeight = 480;
        // The message carries a pointer to the text and its length. The handler copies the text at
        // once, by length and not up to a terminator.
        window = CreateMessageTarget([this](HWND, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            EXPECT_EQ(m, WM_SCAN_RESULT);
            delivered.emplace_back(reinterpret_cast<const char*>(w), static_cast<std::size_t>(l));
            return 0;
        });
        state.SetScannerWindow(window);
        // A value apart from the fixed pause of 50, so the list of sleeps shows which one was the
        // beep.
        DeviceState::Set(state.beepTime, 200);
    }
    void TearDown() override {
        DestroyMessageTarget(window);
        ResetTestModules();
    }

    HRESULT Feed(std::vector<BYTE>& frame) {
        return grabber.BufferCB(0.0, frame.data(), static_cast<LONG>(frame.size()));
    }
    HRESULT FeedOne() {
        std::vector<BYTE> frame = YuyvFrame(grabber.m_frameWidth, grabber.m_frameHeight);
        return Feed(frame);
    }
    // Messages wait in the queue until they are pumped here. The list keeps growing over a test,
    // so a test with several rounds clears it in between.
    std::vector<std::string> Delivered() {
        PumpMessages(window);
        return delivered;
    }
    // Sets a flag and leaves the others alone; a test that wants a single module in each round has
    // to clear the flags itself.
    void Enable(K kind) {
        switch (kind) {
            case K::Linear: DeviceState::Set(state.linearFlag, 1); break;
            case K::Qr: DeviceState::Set(state.qrFlag, 1); break;
            case K::HanXin: DeviceState::Set(state.hanXinFlag, 1); break;
            case K::DataMatrix: DeviceState::Set(state.dataMatrixFlag, 1); break;
        }
    }

    // The order of the members matters: the clock, the state and the slot are declared before the
    // objects that refer to them, and so are destroyed after them.
    VirtualClock clock;
    ScopedClock scopedClock{clock};
    ScopedDecoderModules modules{TestModuleSource()};
    std::shared_ptr<SimScanChip> chip = std::make_shared<SimScanChip>(0x3450, 2);
    DeviceState state;
    ResultSlot slot;
    CSampleGrabberCB grabber{state, slot};
    HWND window = nullptr;
    std::vector<std::string> delivered;
};

TEST_F(FramePipeline, LinearAndQrBothSucceed) {
    TestModuleFinds(K::Linear, "LINEAR-1");
    TestModuleFinds(K::Qr, "QR TEXT");
    // Han Xin would find a text too, so a step that ignored its flag would show up as a third
    // message.
    TestModuleFinds(K::HanXin, "not enabled");
    Enable(K::Linear);
    Enable(K::Qr);
    // S_FALSE is the normal answer for a processed frame, with or without a symbol.
    EXPECT_EQ(FeedOne(), S_FALSE);
    // One beep and one message per success; the slot ends with the QR text.
    EXPECT_EQ(chip->BeeperWrites(), (std::vector<BYTE>{OUTPUT_ON, OUTPUT_OFF, OUTPUT_ON, OUTPUT_OFF}));
    EXPECT_EQ(Delivered(), (std::vector<std::string>{"LINEAR-1", "QR TEXT"}));
    EXPECT_EQ(slot.StoredText(), "QR TEXT");
    EXPECT_EQ(slot.StoredLength(), 7);
    EXPECT_TRUE(slot.HasNewResult());
    // Per symbol, 200 is the beep time between output on and output off, and 50 is the pause that
    // ends the step.
    EXPECT_EQ(clock.Sleeps(), (std::vector<DWORD>{200, 50, 200, 50}));
    EXPECT_EQ(chip->ActivityWrites(), std::vector<BYTE>{ACTIVITY_ACTIVE});
    EXPECT_EQ(chip->Writes().front(), (RegisterWrite{REG_ACTIVITY, ACTIVITY_ACTIVE}));  // before anything else
    EXPECT_EQ(TestModule(K::HanXin).decodes, 0);
    EXPECT_EQ(grabber.m_beeperState, 0);
}

TEST_F(FramePipeline, EachModuleAloneGivesOneBeepAndOneMessage) {
    for (K kind : {K::Linear, K::Qr, K::HanXin}) {
        SCOPED_TRACE(static_cast<int>(kind));
        ResetTestModules();
        // Each module is given a text of its own, so the wrong module running would show in the
        // delivered text and not just in the counters.
        for (K k : {K::Linear, K::Qr, K::HanXin}) TestModuleFinds(k, "T" + std::to_string(static_cast<int>(k)));
        state.linearFlag = 0;
        state.qrFlag = 0;
        state.hanXinFlag = 0;
        Enable(kind);
        chip->ClearRecords();
        clock.ClearSleeps();
        delivered.clear();
        EXPECT_EQ(FeedOne(), S_FALSE);
        const std::string expected = "T" + std::to_string(static_cast<int>(kind));
        EXPECT_EQ(Delivered(), std::vector<std::string>{expected});
        EXPECT_EQ(slot.StoredText(), expected);
        EXPECT_EQ(chip->BeeperWrites(), (std::vector<BYTE>{OUTPUT_ON, OUTPUT_OFF}));
        EXPECT_EQ(clock.Sleeps(), (std::vector<DWORD>{200, 50}));
        for (K k : {K::Linear, K::Qr, K::HanXin}) {
            EXPECT_EQ(TestModule(k).decodes, k == kind ? 1 : 0);
            // Holds for the disabled modules as well, where both counts are 0; for the enabled one
            // it proves that its handle was released.
            EXPECT_EQ(TestModule(k).creates, TestModule(k).destroys);
            EXPECT_EQ(TestModule(k).frees, k == kind ? 1 : 0);
        }
    }
}

// One decoded text and the text that must reach both the slot and the window.
struct PrefixCase {
    const char* name;
    K module;
    std::string decoded;
    std::string stored;
};

class PrefixStripping : public FramePipeline, public ::testing::WithParamInterface<PrefixCase> {};

TEST_P(PrefixStripping, StoredAndPostedText) {
    const PrefixCase& c = GetParam();
    TestModuleFinds(c.module, c.decoded);
    Enable(c.module);
    EXPECT_EQ(FeedOne(), S_FALSE);
    EXPECT_EQ(slot.StoredText(), c.stored);
    EXPECT_EQ(slot.StoredLength(), static_cast<std::int32_t>(c.stored.size()));
    EXPECT_EQ(Delivered(), std::vector<std::string>{c.stored});
    char out[64];
    // The length goes in as the size of the buffer and comes back as the length of the text,
    // without the terminator.
    std::int32_t length = sizeof out;
    EXPECT_EQ(slot.Take(out, &length), 0);
    EXPECT_EQ(std::string(out, static_cast<std::size_t>(length)), c.stored);
    EXPECT_EQ(out[length], '\0');
}

// A linear text loses its first three characters if they are exactly ]C0 or ]C1, so
// ]C11234567890123456 becomes 1234567890123456. Other prefixes, lower case, a later position and
// the other modules leave the text alone. If nothing remains after the prefix, the empty text is
// still stored and posted.
INSTANTIATE_TEST_SUITE_P(
    Texts, PrefixStripping,
    ::testing::Values(PrefixCase{"linear_C1", K::Linear, "]C11234567890123456", "1234567890123456"},
                      PrefixCase{"linear_C0", K::Linear, "]C0ABC", "ABC"},
                      PrefixCase{"linear_C0_alone", K::Linear, "]C0", ""},
                      PrefixCase{"linear_C1_alone", K::Linear, "]C1", ""},
                      PrefixCase{"linear_C2_kept", K::Linear, "]C2ABC", "]C2ABC"},
                      PrefixCase{"linear_short_prefix_kept", K::Linear, "]C", "]C"},
                      PrefixCase{"linear_prefix_inside_kept", K::Linear, "X]C1AB", "X]C1AB"},
                      PrefixCase{"linear_lower_case_kept", K::Linear, "]c1AB", "]c1AB"},
                      PrefixCase{"qr_kept", K::Qr, "]C1AB", "]C1AB"},
                      PrefixCase{"hanxin_kept", K::HanXin, "]C0AB", "]C0AB"}),
    [](const ::testing::TestParamInfo<PrefixCase>& info) { return std::string(info.param.name); });

TEST_F(FramePipeline, AllFlagsOffDecodesNothing) {
    for (K k : {K::Linear, K::Qr, K::HanXin}) TestModuleFinds(k, "X");
    for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(FeedOne(), S_FALSE);
    EXPECT_TRUE(Delivered().empty());
    EXPECT_EQ(QueuedMessageCount(window), 0);
    EXPECT_TRUE(clock.Sleeps().empty());
    EXPECT_FALSE(slot.HasNewResult());
    // The activity write belongs to the frame, not to a decoder, so three frames give three writes
    // even with all steps off.
    EXPECT_EQ(chip->ActivityWrites(), std::vector<BYTE>(3, ACTIVITY_ACTIVE));
    EXPECT_TRUE(chip->BeeperWrites().empty());
    for (K k : {K::Linear, K::Qr, K::HanXin}) EXPECT_EQ(TestModule(k).creates, 0);
}

TEST_F(FramePipeline, DataMatrixStepRunsOnlyWithItsFlag) {
    TestModuleFinds(K::DataMatrix, "DM 0105");
    // Flag at its default: the module is not even created.
    EXPECT_EQ(FeedOne(), S_FALSE);
    EXPECT_EQ(TestModule(K::DataMatrix).creates, 0);
    EXPECT_TRUE(Delivered().empty());
    EXPECT_FALSE(slot.HasNewResult());
    EXPECT_TRUE(chip->BeeperWrites().empty());
    EXPECT_TRUE(clock.Sleeps().empty());

    Enable(K::DataMatrix);
    EXPECT_EQ(FeedOne(), S_FALSE);
    EXPECT_EQ(TestModule(K::DataMatrix).decodes, 1);
    EXPECT_TRUE(TestModule(K::DataMatrix).paramsWereNull);
    EXPECT_EQ(TestModule(K::DataMatrix).frees, 1);
    EXPECT_EQ(TestModule(K::DataMatrix).destroys, 1);
    EXPECT_EQ(chip->BeeperWrites(), (std::vector<BYTE>{OUTPUT_ON, OUTPUT_OFF}));
    EXPECT_EQ(Delivered(), std::vector<std::string>{"DM 0105"});
    EXPECT_EQ(slot.StoredText(), "DM 0105");
    EXPECT_TRUE(slot.HasNewResult());
    EXPECT_EQ(clock.Sleeps(), (std::vector<DWORD>{200, 50}));

    // The flag is looked at again for each frame, so switching it off takes effect with the next
    // one; the decode count then stays at 1.
    DeviceState::Set(state.dataMatrixFlag, 0);
    delivered.clear();
    EXPECT_EQ(FeedOne(), S_FALSE);
    EXPECT_EQ(TestModule(K::DataMatrix).decodes, 1);
    EXPECT_TRUE(Delivered().empty());
}

TEST_F(FramePipeline, DataMatrixStepFollowsHanXinAndPrecedesThePdf417Pause) {
    TestModuleFinds(K::HanXin, "HX");
    TestModuleFinds(K::DataMatrix, "]d2011234");
    Enable(K::HanXin);
    Enable(K::DataMatrix);
    DeviceState::Set(state.pdf417Flag, 1);
    EXPECT_EQ(FeedOne(), S_FALSE);
    // No prefix is removed from a Data Matrix text; the slot ends with it.
    EXPECT_EQ(Delivered(), (std::vector<std::string>{"HX", "]d2011234"}));
    EXPECT_EQ(slot.StoredText(), "]d2011234");
    // Two symbols give 200 and 50 each, and the last 50 belongs to the PDF417 step, which comes
    // after Data Matrix.
    EXPECT_EQ(clock.Sleeps(), (std::vector<DWORD>{200, 50, 200, 50, 50}));
}

// The step's pause does not depend on a result; without one there is simply no beep time before
// it.
TEST_F(FramePipeline, DataMatrixFindingNothingOnlyPauses) {
    Enable(K::DataMatrix);
    EXPECT_EQ(FeedOne(), S_FALSE);
    EXPECT_EQ(TestModule(K::DataMatrix).decodes, 1);
    EXPECT_EQ(clock.Sleeps(), std::vector<DWORD>{50});
    EXPECT_TRUE(Delivered().empty());
    EXPECT_TRUE(chip->BeeperWrites().empty());
}

TEST_F(FramePipeline, Pdf417StepOnlyPauses) {
    DeviceState::Set(state.pdf417Flag, 1);
    EXPECT_EQ(FeedOne(), S_FALSE);
    EXPECT_EQ(clock.Sleeps(), std::vector<DWORD>{50});
    EXPECT_TRUE(Delivered().empty());
}

// The limit is 640 x 480, and one pixel more in either direction is refused, as are zero and
// negative sizes.
TEST_F(FramePipeline, FramesOutsideTheSupportedSizeAreRefused) {
    TestModuleFinds(K::Qr, "never");
    Enable(K::Qr);
    const std::pair<int, int> sizes[] = {{641, 480}, {640, 481}, {0, 480}, {640, 0}, {-1, 10}, {10, -1}};
    for (auto [w, h] : sizes) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        chip->ClearRecords();
        // The stream really delivers frames of that size; every one is refused.
        std::vector<BYTE> frame = YuyvFrame(std::max(w, 1), std::max(h, 1));
        grabber.m_frameWidth = w;
        grabber.m_frameHeight = h;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(Feed(frame), E_POINTER);
        // Refused frames still count as activity, so the write has to come before the size check.
        EXPECT_EQ(chip->ActivityWrites(), std::vector<BYTE>(3, ACTIVITY_ACTIVE));
    }
    EXPECT_EQ(TestModule(K::Qr).decodes, 0);
    EXPECT_TRUE(Delivered().empty());
    EXPECT_TRUE(clock.Sleeps().empty());
}

TEST_F(FramePipeline, ShortOrMissingSampleIsRefusedAfterTheActivityWrite) {
    TestModuleFinds(K::Qr, "first");
    Enable(K::Qr);
    // The first frame must succeed, or there would be no old luma rows for the short samples to
    // bring back.
    ASSERT_EQ(FeedOne(), S_FALSE);
    ASSERT_EQ(Delivered().size(), 1u);
    // A short sample would leave this frame's rows in the luma buffer and type
    // the same symbol again.
    std::vector<BYTE> frame = YuyvFrame(640, 480);
    // A full frame needs 640 * 480 * 2 = 614400 bytes. The list includes a single row of 1280
    // bytes, a sample one byte short, and a negative length, which would turn huge if converted to
    // an unsigned size unchecked.
    const LONG lengths[] = {0, 1, 2, 640 * 2, 640 * 480 * 2 - 1, -5};
    for (LONG length : lengths) {
        SCOPED_TRACE(length);
        chip->ClearRecords();
        EXPECT_EQ(grabber.BufferCB(0.0, frame.data(), length), E_POINTER);
        EXPECT_EQ(chip->ActivityWrites(), std::vector<BYTE>{ACTIVITY_ACTIVE});
    }
    chip->ClearRecords();
    EXPECT_EQ(grabber.BufferCB(0.0, nullptr, 614400), E_POINTER);
    EXPECT_EQ(chip->ActivityWrites(), std::vector<BYTE>{ACTIVITY_ACTIVE});
    // The count is still that of the first frame, so none of the refused samples reached the
    // module.
    EXPECT_EQ(TestModule(K::Qr).decodes, 1);
    EXPECT_EQ(Delivered().size(), 1u);
}

TEST_F(FramePipeline, ExtractLumaTakesTheYBytes) {
    struct SizeCase {
        int w, h;
        std::size_t sampleBytes;
    };
    const SizeCase cases[] = {
        {640, 480, 614400},                                    // a full frame: 307 200 luma bytes
        {1, 1, 2},                                             // the smallest frame
        {640, 480, 614401},                                    // odd length
        {640, 480, 2 * CSampleGrabberCB::kLumaBufferSize + 4000},  // longer than twice the buffer
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.sampleBytes);
        grabber.m_frameWidth = c.w;
        grabber.m_frameHeight = c.h;
        std::vector<BYTE> sample(c.sampleBytes, 0xAA);
        // Odd positions keep 0xAA, which is 170. If the wrong bytes were taken, pixel 0 would read
        // 170 instead of 0.
        for (std::size_t i = 0; i < c.sampleBytes; i += 2) sample[i] = static_cast<BYTE>((i / 2) % 251);
        BYTE* luma = nullptr;
        ASSERT_TRUE(grabber.ExtractLuma(sample.data(), static_cast<LONG>(sample.size()), &luma));
        // The result points into the grabber's own buffer, so the caller must not free it, and the
        // next frame overwrites it.
        ASSERT_EQ(luma, grabber.m_lumaBuffer.get());
        const std::size_t pixels = static_cast<std::size_t>(c.w) * static_cast<std::size_t>(c.h);
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < pixels; ++i) wrong += luma[i] != static_cast<BYTE>(i % 251);
        EXPECT_EQ(wrong, 0u);
    }
    // A pointer that is not null to begin with shows that a failed call clears it.
    BYTE* luma = reinterpret_cast<BYTE*>(1);
    EXPECT_FALSE(grabber.ExtractLuma(nullptr, 614400, &luma));
    EXPECT_EQ(luma, nullptr);
}

TEST_F(FramePipeline, ModulesGetTheirParameterBlocksAndTheImage) {
    for (K k : {K::Linear, K::Qr, K::HanXin}) {
        // With nothing found, the status still lets each module see its parameters and the image,
        // and no result has to be freed.
        TestModule(k).status = DECODER_NOT_FOUND;
        Enable(k);
    }
    ASSERT_EQ(FeedOne(), S_FALSE);
    const std::vector<std::uint32_t> linearWords = {LINEAR_PARAMS_MAGIC, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 0, 0, 0};
    EXPECT_EQ(TestModule(K::Linear).paramWords, linearWords);
    const std::vector<std::uint32_t>& qr = TestModule(K::Qr).paramWords;
    ASSERT_EQ(qr.size(), 21u);
    EXPECT_EQ(qr[0], QR_PARAMS_MAGIC);
    EXPECT_EQ(qr[1], 0u);  // structured append off
    EXPECT_EQ(qr[2], 0u);  // no restart
    EXPECT_EQ(TestModule(K::HanXin).paramWords, std::vector<std::uint32_t>{0x31c5c447u});
    for (K k : {K::Linear, K::Qr, K::HanXin}) {
        SCOPED_TRACE(static_cast<int>(k));
        const TestModuleState& s = TestModule(k);
        EXPECT_EQ(s.image.magic, IMAGE_RECORD_MAGIC);
        EXPECT_EQ(s.image.pixelFormat, 2u);
        EXPECT_EQ(s.image.symbology, 0);
        EXPECT_EQ(s.image.width, 640u);
        EXPECT_EQ(s.image.stride, 640u);
        EXPECT_EQ(s.image.height, 480u);
        // All modules get the same buffer and not a copy each, so a change one of them makes is
        // seen by those after it.
        EXPECT_EQ(s.image.pixels, grabber.m_lumaBuffer.get());
        EXPECT_TRUE(s.countWasNull);
        EXPECT_EQ(s.creates, 1);
        EXPECT_EQ(s.destroys, 1);
        EXPECT_EQ(s.frees, 0);
    }
    // Nothing found: no beep, no message, but the pause after each step.
    EXPECT_EQ(clock.Sleeps(), (std::vector<DWORD>{50, 50, 50}));
    EXPECT_TRUE(chip->BeeperWrites().empty());
    EXPECT_TRUE(Delivered().empty());
}

TEST_F(FramePipeline, BinarizedPixelsReachTheNextModule) {
    // Stands in for a decoder that binarizes in place: values below 128 become 0, the others 255.
    TestModule(K::Linear).onDecode = [](ImageRecord& image) {
        for (std::uint32_t i = 0; i < image.width * image.height; ++i) image.pixels[i] = image.pixels[i] < 128 ? 0 : 255;
    };
    Enable(K::Linear);
    Enable(K::Qr);
    ASSERT_EQ(FeedOne(), S_FALSE);
    // The raw frame starts 0, 1, 2 and so on, so values of just 0 and 255 prove that the QR module
    // read the changed buffer.
    for (BYTE p : TestModule(K::Qr).firstPixels) EXPECT_TRUE(p == 0 || p == 255);
    EXPECT_EQ(TestModule(K::Linear).firstPixels[1], 1);  // the linear module saw the raw frame
}

// The fields giveResult and nullHandle set what the module does, and found says whether a symbol
// must come out of it.
struct OutcomeCase {
    const char* name;
    std::int32_t status;
    bool giveResult;
    bool nullHandle;
    bool found;
};

class ModuleOutcome : public FramePipeline, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(ModuleOutcome, OnlyASymbolIsStoredAndEverythingIsReleased) {
    const OutcomeCase& c = GetParam();
    TestModuleState& qr = TestModule(K::Qr);
    qr.status = c.status;
    qr.giveResult = c.giveResult;
    qr.nullHandle = c.nullHandle;
    qr.text = "maybe";
    Enable(K::Qr);
    ASSERT_EQ(FeedOne(), S_FALSE);
    EXPECT_EQ(Delivered().size(), c.found ? 1u : 0u);
    EXPECT_EQ(slot.HasNewResult(), c.found);
    EXPECT_EQ(chip->BeeperWrites().size(), c.found ? 2u : 0u);
    // A result is freed whenever the module gave one, even with a failing status. Without a handle
    // there was no decode, so there is nothing to free.
    EXPECT_EQ(qr.frees, c.giveResult && !c.nullHandle ? 1 : 0);
    // A null handle must not be passed on to decode or destroy.
    EXPECT_EQ(qr.destroys, c.nullHandle ? 0 : 1);
    EXPECT_EQ(qr.decodes, c.nullHandle ? 0 : 1);
    // The beep's pause for a stored symbol, then the step's own pause.
    EXPECT_EQ(clock.Sleeps(), c.found ? (std::vector<DWORD>{200, 50}) : (std::vector<DWORD>{50}));
}

// A symbol needs both a status that is no failure and a result: a positive status alone stores
// nothing, and neither does a result that comes with an error.
INSTANTIATE_TEST_SUITE_P(
    Statuses, ModuleOutcome,
    ::testing::Values(OutcomeCase{"found", DECODER_OK, true, false, true},
                      OutcomeCase{"structured append stored", DECODER_SA_STORED, true, false, true},
                      OutcomeCase{"positive without result", DECODER_SA_IN_PROGRESS, false, false, false},
                      OutcomeCase{"not found", DECODER_NOT_FOUND, false, false, false},
                      OutcomeCase{"failure with a result", DECODER_BAD_FORMAT, true, false, false},
                      OutcomeCase{"out of memory", DECODER_NO_MEMORY, false, false, false},
                      OutcomeCase{"no handle", DECODER_OK, true, true, false}),
    [](const ::testing::TestParamInfo<OutcomeCase>& info) {
        std::string n = info.param.name;
        // GoogleTest does not allow spaces in test names.
        for (char& ch : n)
            if (ch == ' ') ch = '_';
        return n;
    });

const DecoderModule* NoModule() { return nullptr; }
const DecoderModule* BadMagicModule() {
    // A static copy, so the pointer stays valid after the return and the shared QR descriptor is
    // left untouched. Its functions still work, so nothing but the magic can keep it from being
    // used.
    static DecoderModule bad = *TestModuleSource().qr();
    bad.magic = 0x12345678;
    return &bad;
}

TEST_F(FramePipeline, MissingOrDamagedModulesAreSkipped) {
    TestModuleFinds(K::Qr, "x");
    // Three ways to lack a module: no getter at all, a getter that returns null, and a descriptor
    // with a wrong magic. This source is laid over the fixture's for the rest of the test.
    ScopedDecoderModules broken(DecoderModuleSource{nullptr, &NoModule, &BadMagicModule});
    Enable(K::Linear);
    Enable(K::Qr);
    Enable(K::HanXin);
    EXPECT_EQ(FeedOne(), S_FALSE);
    EXPECT_TRUE(Delivered().empty());
    // The damaged copy shares its functions with the QR test module, so a call through it would be
    // counted here.
    EXPECT_EQ(TestModule(K::Qr).creates, 0);
    // A skipped module still takes the pause of its step.
    EXPECT_EQ(clock.Sleeps(), (std::vector<DWORD>{50, 50, 50}));
}

TEST_F(FramePipeline, LongTextIsKeptWhole) {
    // The lengths lie around 2000 and beyond it, and 70000 would not fit a 16-bit length.
    for (std::size_t n : {std::size_t{1999}, std::size_t{2000}, std::size_t{2500}, std::size_t{70000}}) {
        SCOPED_TRACE(n);
        std::string text(n, 'a');
        for (std::size_t i = 0; i < n; ++i) text[i] = static_cast<char>('a' + i % 26);
        TestModuleFinds(K::Qr, text);
        Enable(K::Qr);
        delivered.clear();
        ASSERT_EQ(FeedOne(), S_FALSE);
        EXPECT_EQ(slot.StoredLength(), static_cast<std::int32_t>(n));
        // The slot grows with the text and needs room for the terminator as well.
        EXPECT_GE(slot.Capacity(), static_cast<std::int32_t>(n + 1));
        // Exactly the text and its terminator, with no byte to spare.
        std::vector<char> out(n + 1, 'x');
        std::int32_t length = static_cast<std::int32_t>(out.size());
        ASSERT_EQ(slot.Take(out.data(), &length), 0);
        EXPECT_EQ(std::string(out.data(), static_cast<std::size_t>(length)), text);
        ASSERT_EQ(Delivered().size(), 1u);
        // The message is pumped after Take has emptied the slot, so the posted text must not
        // depend on the slot still holding it.
        EXPECT_EQ(delivered[0], text);
    }
}

TEST_F(FramePipeline, BeeperRegisterFollowsTheChipId) {
    struct ChipCase {
        WORD id;
        WORD beeper;
    };
    for (ChipCase c : {ChipCase{0x3450, REG_BEEPER_3450}, ChipCase{0xFFFF, REG_BEEPER_3450},
                       ChipCase{0x3400, REG_BEEPER_OTHER}, ChipCase{0x0000, REG_BEEPER_OTHER}}) {
        SCOPED_TRACE(c.id);
        auto other = std::make_shared<SimScanChip>(c.id, 2);
        // The grabber's unit is opened again while still open, and must then use the id and the
        // registers of the new chip.
        ASSERT_EQ(grabber.m_extensionUnit.OpenExtensionUnit(MakeSimScanBoxFilter(other)), S_OK);
        other->ClearRecords();
        TestModuleFinds(K::Linear, "1");
        Enable(K::Linear);
        ASSERT_EQ(FeedOne(), S_FALSE);
        const std::vector<RegisterWrite> writes = {
            {REG_ACTIVITY, ACTIVITY_ACTIVE}, {c.beeper, OUTPUT_ON}, {c.beeper, OUTPUT_OFF}};
        EXPECT_EQ(other->Writes(), writes);
    }
}

TEST_F(FramePipeline, ClosedUnitAndMissingWindowStillStoreTheText) {
    grabber.m_extensionUnit.CloseExtensionUnit();
    // Without a window there is nowhere to post, but the text must still be there for a caller
    // that asks the slot.
    state.SetScannerWindow(nullptr);
    TestModuleFinds(K::Qr, "kept");
    Enable(K::Qr);
    EXPECT_EQ(FeedOne(), S_FALSE);
    EXPECT_EQ(chip->RequestCount(), 0u);  // silent beep, no activity write
    EXPECT_EQ(slot.StoredText(), "kept");
    EXPECT_EQ(QueuedMessageCount(window), 0);
    // The beep time passes even though the closed unit makes no sound, so the timing of a frame
    // does not depend on the device.
    EXPECT_EQ(clock.Sleeps(), (std::vector<DWORD>{200, 50}));
}

TEST_F(FramePipeline, NegativeBeepTimeDoesNotSleepForever) {
    // Converted to a DWORD, -1 would be 0xFFFFFFFF, which Sleep takes as INFINITE, and the
    // callback would hang; the beep time becomes 0 instead.
    DeviceState::Set(state.beepTime, -1);
    TestModuleFinds(K::Qr, "x");
    Enable(K::Qr);
    EXPECT_EQ(FeedOne(), S_FALSE);
    EXPECT_EQ(clock.Sleeps(), (std::vector<DWORD>{0, 50}));
}

TEST(SampleGrabberCallback, InterfaceMembers) {
    DeviceState state;
    ResultSlot slot;
    CSampleGrabberCB grabber(state, slot);
    void* out = nullptr;
    EXPECT_EQ(grabber.QueryInterface(IID_ISampleGrabberCB, &out), S_OK);
    // The pointer must be that of the interface, because the caller uses it without any further
    // cast.
    EXPECT_EQ(out, static_cast<ISampleGrabberCB*>(&grabber));
    out = nullptr;
    EXPECT_EQ(grabber.QueryInterface(IID_IUnknown, &out), S_OK);
    EXPECT_EQ(out, static_cast<ISampleGrabberCB*>(&grabber));
    EXPECT_EQ(grabber.QueryInterface(IID{1, 2, 3, {4}}, &out), E_NOINTERFACE);
    // After an unknown interface id the output is null, so the pointer left from the call before
    // cannot be used by mistake.
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(grabber.QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    // AddRef gives 2 although two QueryInterface calls have succeeded, so those calls do not show
    // in the count. The grabber here lives on the stack, and its scope ends it, not Release.
    EXPECT_EQ(grabber.AddRef(), 2u);
    EXPECT_EQ(grabber.Release(), 1u);
    EXPECT_EQ(grabber.SampleCB(0.0, nullptr), 0);
    EXPECT_EQ(grabber.m_beeperState, 0);
    EXPECT_EQ(grabber.m_ledState, 0);
    EXPECT_FALSE(grabber.m_extensionUnit.IsOpen());
    ASSERT_NE(grabber.m_lumaBuffer, nullptr);
}

}  // namespace
