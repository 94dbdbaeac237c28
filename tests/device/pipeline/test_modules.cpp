/*
 * Implements four fake decoder modules from one template, instantiated per kind. Each kind owns an
 * entry of g_states, which carries the configured answer in and the recorded calls out. A test
 * sets the answer through TestModule or TestModuleFinds, passes TestModuleSource to the code under
 * test, and reads the counters afterwards. The entries are static and outlive a test, so
 * ResetTestModules has to run between tests.
 */
#include "tests/device/pipeline/test_modules.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TestModuleState g_states[4];

// Size of the parameter block in 32-bit words. With 0 words Decode copies nothing, so that kind
// can be called with null params.
constexpr std::size_t ParamWords(TestModuleKind kind) {
    switch (kind) {
        case TestModuleKind::Linear: return sizeof(LinearParams) / 4;
        case TestModuleKind::Qr: return sizeof(QrParams) / 4;
        case TestModuleKind::HanXin: return 1;
        case TestModuleKind::DataMatrix: return 0;  // no block
    }
    return 0;
}

template <TestModuleKind K>
struct Module {
    static TestModuleState& S() { return g_states[static_cast<int>(K)]; }

    static void* Create() {
        ++S().creates;
        // The handle is a made-up number that is never dereferenced, for example 0x102 for HanXin.
        // Being distinct per kind, it lets Destroy notice a handle from another module.
        return S().nullHandle ? nullptr : reinterpret_cast<void*>(static_cast<std::uintptr_t>(0x100 + static_cast<int>(K)));
    }
    static int32_t Destroy(void* handle) {
        EXPECT_EQ(handle, reinterpret_cast<void*>(static_cast<std::uintptr_t>(0x100 + static_cast<int>(K))));
        ++S().destroys;
        return DECODER_OK;
    }
    static int32_t Decode(void*, void* params, ImageRecord* image, DecodeResult** result, int32_t* count) {
        TestModuleState& s = S();
        ++s.decodes;
        s.countWasNull = count == nullptr;
        s.paramWords.assign(ParamWords(K), 0);
        if (ParamWords(K) > 0) std::memcpy(s.paramWords.data(), params, ParamWords(K) * 4);
        s.paramsWereNull = params == nullptr;
        s.image = *image;
        // The saved image record keeps only a pointer to the pixels, so the first 16 bytes are
        // copied to stay readable after the call. The frame must have at least that many.
        s.firstPixels.assign(image->pixels, image->pixels + 16);
        // Runs after the recording, so changes the hook makes to the image don't show up in the
        // records.
        if (s.onDecode) s.onDecode(*image);
        *result = nullptr;
        if (s.giveResult) {
            DecoderMakeResult(reinterpret_cast<const uint8_t*>(s.text.data()), static_cast<int32_t>(s.text.size()),
                              0, result);
        }
        return s.status;
    }
    static int32_t Free(DecodeResult* records, int32_t n) {
        ++S().frees;
        EXPECT_EQ(n, 1);
        // The record came from DecoderMakeResult, so it goes back through the framework's matching
        // release function.
        return DecoderFreeResults(records, n);
    }
    static const char* Name(int32_t) { return "TEST"; }

    static const DecoderModule* Get() {
        static const DecoderModule descriptor = {
            DECODER_MODULE_MAGIC, 0, DECODER_FORMAT_VERSION, DECODER_FORMAT_REVISION, 0, &Name,
            &DecoderEntryNotSupported, &DecoderEntryNotSupported, &Create, &Destroy, nullptr, &Decode, &Free, nullptr};
        return &descriptor;
    }
};

}  // namespace

TestModuleState& TestModule(TestModuleKind kind) { return g_states[static_cast<int>(kind)]; }

// Sets only the answer; counters, nullHandle and an installed hook stay as they were.
void TestModuleFinds(TestModuleKind kind, const std::string& text) {
    TestModuleState& s = TestModule(kind);
    s.status = DECODER_OK;
    s.giveResult = true;
    s.text = text;
}

void ResetTestModules() {
    // Assigning a fresh state also drops onDecode, whose captures could otherwise refer to locals
    // of a finished test.
    for (TestModuleState& s : g_states) s = TestModuleState{};
}

DecoderModuleSource TestModuleSource() {
    return DecoderModuleSource{&Module<TestModuleKind::Linear>::Get, &Module<TestModuleKind::Qr>::Get,
                               &Module<TestModuleKind::HanXin>::Get, &Module<TestModuleKind::DataMatrix>::Get};
}
