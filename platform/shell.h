// Message boxes, starting programs and documents, and what the running
// executable knows about itself, in the Windows vocabulary.
//
// The calls go to a shell backend. Without an installed one they go to the
// desktop backend (platform/linux/shell_linux.h): posix_spawn for programs,
// /proc/self/exe for the executable and the build's product version. Its
// message boxes are drawn by a presenter that the user-interface toolkit
// installs at start-up (InstallMessageBoxPresenter); until then the text goes
// to stderr and a question is answered "no". Tests install the recording
// backend of platform/sim/shell_sim.h.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/win_types.h"

// MessageBox styles: buttons in the low four bits, the icon in the next four.
constexpr UINT MB_OK = 0x00000000u;
constexpr UINT MB_OKCANCEL = 0x00000001u;
constexpr UINT MB_ABORTRETRYIGNORE = 0x00000002u;
constexpr UINT MB_YESNOCANCEL = 0x00000003u;
constexpr UINT MB_YESNO = 0x00000004u;
constexpr UINT MB_RETRYCANCEL = 0x00000005u;
constexpr UINT MB_TYPEMASK = 0x0000000Fu;
constexpr UINT MB_ICONERROR = 0x00000010u;
constexpr UINT MB_ICONQUESTION = 0x00000020u;
constexpr UINT MB_ICONWARNING = 0x00000030u;
constexpr UINT MB_ICONINFORMATION = 0x00000040u;
constexpr UINT MB_ICONMASK = 0x000000F0u;

// MessageBox answers.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Show commands of ShellExecuteA.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;

// ShellExecuteA results: above 32 is success, these are the failures.
constexpr std::intptr_t SE_ERR_FNF = 2;            // file not found
constexpr std::intptr_t SE_ERR_PNF = 3;            // working directory not found
constexpr std::intptr_t SE_ERR_ACCESSDENIED = 5;
constexpr std::intptr_t SE_ERR_OOM = 8;
constexpr std::intptr_t SE_ERR_NOASSOC = 31;       // no way to carry out the operation
constexpr std::intptr_t SHELL_EXECUTE_SUCCESS = 42;

// The answer a message box of the given style gives when nobody can be
// asked: OK for a notice, the "no" or "cancel" button for a question.
int DeclinedMessageBoxAnswer(UINT type);

class ShellBackend {
public:
    virtual ~ShellBackend() = default;
    // Shows a modal message box owned by owner (may be nullptr) and returns
    // the answer (IDOK, IDCANCEL, ...).
    virtual int MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) = 0;
    // Carries out operation ("open" or empty) on file: starts a program or
    // opens a document or web address. parameters and directory may be
    // empty. Returns a value above 32 on success, else an SE_ERR_ code.
    virtual std::intptr_t ShellExecute(HWND owner, const std::string& operation, const std::string& file,
                                       const std::string& parameters, const std::string& directory,
                                       int show) = 0;
    // Full path of the running executable; "" when unknown.
    virtual std::string ExecutablePath() = 0;
    // The executable's product version "a.b.c.d"; "" when it carries none.
    virtual std::string ProductVersion() = 0;
};

// Installs a backend (nullptr: the desktop backend) and returns the previous
// one (nullptr when it was the desktop backend). The caller keeps ownership.
ShellBackend* InstallShellBackend(ShellBackend* backend);
ShellBackend& CurrentShellBackend();

class ScopedShellBackend {
public:
    explicit ScopedShellBackend(ShellBackend& backend) : previous_(InstallShellBackend(&backend)) {}
    ~ScopedShellBackend() { InstallShellBackend(previous_); }
    ScopedShellBackend(const ScopedShellBackend&) = delete;
    ScopedShellBackend& operator=(const ScopedShellBackend&) = delete;

private:
    ShellBackend* previous_;
};

// Draws the desktop backend's message boxes (the Qt application installs
// one). Returns the previous presenter; an empty one restores the stderr
// fallback.
using MessageBoxPresenter =
    std::function<int(HWND owner, const std::string& text, const std::string& caption, UINT type)>;
MessageBoxPresenter InstallMessageBoxPresenter(MessageBoxPresenter presenter);

// The calls, through the current backend. Null texts count as empty.
int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type);
std::intptr_t ShellExecuteA(HWND owner, const char* operation, const char* file, const char* parameters,
                            const char* directory, int show);
std::string GetExecutablePath();
// The directory of the running executable: its path up to the last "/"
// (without it); "" when the path is unknown.
std::string GetProgramDirectory();
std::string GetExecutableProductVersion();
