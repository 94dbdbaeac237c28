/*
 * Forwards the Windows-style shell calls to whichever backend is current. The installed backend
 * sits in one process-wide atomic pointer, where null selects the Linux desktop backend. Each
 * forwarded call looks the pointer up again, so an exchange affects later calls but not one
 * already running.
 */
#include "platform/shell.h"

#include <atomic>

#include "platform/linux/shell_linux.h"

namespace {

std::atomic<ShellBackend*> g_backend{nullptr};

// Building a std::string from a null pointer is undefined, so null becomes empty here.
std::string Text(const char* s) { return s == nullptr ? std::string() : std::string(s); }

}  // namespace

int DeclinedMessageBoxAnswer(UINT type) {
    switch (type & MB_TYPEMASK) {
        case MB_OK: return IDOK;
        case MB_ABORTRETRYIGNORE: return IDABORT;
        case MB_YESNOCANCEL:
        case MB_YESNO: return IDNO;
        // Abort/Retry/Ignore has no Cancel button, hence its own case above.
        default: return IDCANCEL;  // OK/Cancel, Retry/Cancel
    }
}

// The exchange swaps and reads in one step, so the caller gets exactly the pointer it replaced and
// can reinstall it later.
ShellBackend* InstallShellBackend(ShellBackend* backend) { return g_backend.exchange(backend); }

ShellBackend& CurrentShellBackend() {
    ShellBackend* backend = g_backend.load();
    return backend != nullptr ? *backend : vellum::platform::linux_backend::LinuxShellBackend::Instance();
}

int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type) {
    return CurrentShellBackend().MessageBox(owner, Text(text), Text(caption), type);
}

std::intptr_t ShellExecuteA(HWND owner, const char* operation, const char* file, const char* parameters,
                            const char* directory, int show) {
    return CurrentShellBackend().ShellExecute(owner, Text(operation), Text(file), Text(parameters),
                                              Text(directory), show);
}

std::string GetExecutablePath() { return CurrentShellBackend().ExecutablePath(); }

std::string GetProgramDirectory() {
    const std::string path = GetExecutablePath();
    // For "/opt/app/run" the last slash is at index 8, giving "/opt/app".
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return "";
    return path.substr(0, slash);
}

std::string GetExecutableProductVersion() { return CurrentShellBackend().ProductVersion(); }
