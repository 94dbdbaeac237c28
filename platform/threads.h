// Thread identities in the Windows vocabulary: a small nonzero number per
// thread, stable for the thread's life.
#pragma once

#include "platform/win_types.h"

DWORD GetCurrentThreadId();
