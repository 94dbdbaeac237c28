/*
 * Keeps a 0 or 1 in one relaxed atomic, so concurrent calls are race-free but order no other
 * memory.
 */
#include "decoders/framework/second_look.h"

#include <atomic>

namespace {
std::atomic<int> gSecondLook{1};
}

extern "C" void DecoderSetSecondLook(int enabled) {
    gSecondLook.store(enabled != 0 ? 1 : 0, std::memory_order_relaxed);
}

extern "C" int DecoderSecondLookEnabled(void) {
    return gSecondLook.load(std::memory_order_relaxed);
}
