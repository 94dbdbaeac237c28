#include "platform/critical_section.h"

// The spin count is a tuning hint of the original platform; the mutex ignores it.
BOOL InitializeCriticalSectionAndSpinCount(CRITICAL_SECTION* section, DWORD) {
    return section != nullptr ? TRUE : FALSE;
}

void EnterCriticalSection(CRITICAL_SECTION* section) { section->mutex.lock(); }

void LeaveCriticalSection(CRITICAL_SECTION* section) { section->mutex.unlock(); }

void DeleteCriticalSection(CRITICAL_SECTION*) {}
