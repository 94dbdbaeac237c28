// The parameter blocks the frame pipeline hands the decoder modules. Header
// only (the module contract is its one dependency), so that vellum-decode and
// the benchmarks decode images exactly as the pipeline decodes camera frames.
#pragma once

#include "decoders/framework/module_contract.h"

// Every linear symbology on, Codabar included; the check-digit and Full ASCII
// words off. The reserved word is not read.
inline LinearParams PipelineLinearParams() {
    LinearParams p{};
    p.magic = LINEAR_PARAMS_MAGIC;
    p.enableCode128 = 1;
    p.enableCode39 = 1;
    p.enableCode93 = 1;
    p.enableEan13 = 1;
    p.enableEan8 = 1;
    p.enableUpcA = 1;
    p.enableUpcE = 1;
    p.enableInterleaved2of5 = 1;
    p.enableCodabar = 1;
    p.code39CheckDigit = 0;
    p.code39FullAscii = 0;
    p.interleaved2of5CheckDigit = 0;
    return p;
}

// Structured append off; the output words are not read.
inline QrParams PipelineQrParams() {
    QrParams p{};
    p.magic = QR_PARAMS_MAGIC;
    p.structuredAppend = 0;
    p.restart = 0;
    return p;
}
