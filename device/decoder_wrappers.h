// Per-module call wrappers of the frame pipeline: each makes a handle, decodes
// one grey frame through the module's descriptor, copies the text out and
// releases result and handle.
//
// The modules are reached through a replaceable source of descriptors, so that
// tests can substitute modules that fill the same contract.
#pragma once

#include <cstdint>

#include "decoders/framework/module_contract.h"
#include "platform/win_types.h"

using DecoderModuleAccessor = const DecoderModule* (*)();

struct DecoderModuleSource {
    DecoderModuleAccessor linear;
    DecoderModuleAccessor qr;
    DecoderModuleAccessor hanXin;
    DecoderModuleAccessor dataMatrix = nullptr;
};

// GetLinearDecoderModule, GetQrDecoderModule, GetHanXinDecoderModule,
// GetDataMatrixDecoderModule.
DecoderModuleSource DefaultDecoderModules();
// Installs a source (a null accessor: that module is absent) and returns the
// previous one. Takes effect for wrappers called afterwards, on any thread.
DecoderModuleSource InstallDecoderModules(DecoderModuleSource source);
DecoderModuleSource CurrentDecoderModules();

class ScopedDecoderModules {
public:
    explicit ScopedDecoderModules(DecoderModuleSource source)
        : previous_(InstallDecoderModules(source)) {}
    ~ScopedDecoderModules() { InstallDecoderModules(previous_); }
    ScopedDecoderModules(const ScopedDecoderModules&) = delete;
    ScopedDecoderModules& operator=(const ScopedDecoderModules&) = delete;

private:
    DecoderModuleSource previous_;
};

// Decodes width x height grey pixels (stride = width) with the module. On
// success returns true with *text a malloc'ed copy (length bytes and a zero
// byte; the caller frees it) and *length its length; else false with *text
// null and *length 0. The pixels may be rewritten (modules binarize in place).
// A missing descriptor, a wrong magic word or a missing entry gives false.
bool RunDecoderModule(const DecoderModule* module, void* params, BYTE* pixels, std::int32_t width,
                      std::int32_t height, char** text, std::int32_t* length);

bool RunLinearDecoder(BYTE* pixels, std::int32_t width, std::int32_t height, char** text,
                      std::int32_t* length);
bool RunQrDecoder(BYTE* pixels, std::int32_t width, std::int32_t height, char** text,
                  std::int32_t* length);
bool RunHanXinDecoder(BYTE* pixels, std::int32_t width, std::int32_t height, char** text,
                      std::int32_t* length);
// The Data Matrix module reads no parameter block.
bool RunDataMatrixDecoder(BYTE* pixels, std::int32_t width, std::int32_t height, char** text,
                          std::int32_t* length);

// Han Xin parameter word (the module does not read it).
constexpr std::uint32_t HANXIN_PARAMS_WORD = 0x31c5c447u;
