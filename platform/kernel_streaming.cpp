/*
 * Holds one process-wide binder and forwards bind requests to it.
 */
#include "platform/kernel_streaming.h"

#include <mutex>

namespace {
std::mutex g_binderMutex;
std::shared_ptr<KsFilterBinder> g_binder;
}  // namespace

std::shared_ptr<KsFilterBinder> InstallKsFilterBinder(std::shared_ptr<KsFilterBinder> binder) {
    std::lock_guard<std::mutex> lock(g_binderMutex);
    // After the swap the parameter holds the previous binder, which is returned.
    g_binder.swap(binder);
    return binder;
}

HRESULT BindKsFilter(const wchar_t* displayName, KsFilterInterfaces* out) {
    if (displayName == nullptr || out == nullptr) return E_POINTER;
    *out = KsFilterInterfaces{};
    std::shared_ptr<KsFilterBinder> binder;
    {
        // Copying under the lock keeps the binder alive during BindFilter, which runs unlocked so
        // installs need not wait.
        std::lock_guard<std::mutex> lock(g_binderMutex);
        binder = g_binder;
    }
    if (!binder) return E_FAIL;
    return binder->BindFilter(displayName, out);
}
