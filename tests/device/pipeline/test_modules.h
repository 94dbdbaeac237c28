// Decoder modules for pipeline tests: each fills the module contract, answers
// with a configured status and text, and records how it was called.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "decoders/framework/module_contract.h"
#include "device/decoder_wrappers.h"

enum class TestModuleKind { Linear = 0, Qr = 1, HanXin = 2, DataMatrix = 3 };

struct TestModuleState {
    // Behaviour
    std::int32_t status = DECODER_NOT_FOUND;
    bool giveResult = false;  // hand out a result record (even with a failing status)
    std::string text;
    bool nullHandle = false;  // create() returns null
    std::function<void(ImageRecord&)> onDecode;

    // Records
    int creates = 0;
    int destroys = 0;
    int decodes = 0;
    int frees = 0;
    std::vector<std::uint32_t> paramWords;  // the parameter block as passed
    ImageRecord image{};                    // the image record as passed
    std::vector<std::uint8_t> firstPixels;  // the first 16 pixels as seen
    bool countWasNull = false;
    bool paramsWereNull = false;
};

TestModuleState& TestModule(TestModuleKind kind);
// Makes the module report text on every frame.
void TestModuleFinds(TestModuleKind kind, const std::string& text);
void ResetTestModules();
// A source that serves the four test modules.
DecoderModuleSource TestModuleSource();
