/*
 * Starts programs directly, hands everything else to the desktop's opener, and shows message boxes
 * through a replaceable callback. ShellExecute checks the operation, the directory and the file in
 * that order, then chooses a direct start or xdg-open; both go through Spawn, which turns the
 * spawn error into a shell result code and leaves a successful child to a background waiter. The
 * installed presenter is process-wide state shared by MessageBox and InstallMessageBoxPresenter
 * under one mutex.
 */
#include "platform/linux/shell_linux.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <thread>

#ifndef VELLUM_PRODUCT_VERSION
#error "VELLUM_PRODUCT_VERSION (the product version of the build) must be defined"
#endif

extern char** environ;

namespace vellum::platform::linux_backend {
namespace {

// Presenter() does not lock by itself, so this must be held for every access to the object it
// returns.
std::mutex g_presenter_mutex;
// The local static is built on first use, so a presenter can be installed even during static
// initialization. It stays empty until one is installed.
MessageBoxPresenter& Presenter() {
    static MessageBoxPresenter presenter;
    return presenter;
}

// Waits for a started child in the background so it leaves no zombie.
void Reap(pid_t pid) {
    // The thread is detached because the child may run for hours. It captures the pid by value, as
    // Reap returns at once; an interrupted wait is retried and any other error ends the thread.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

// Takes the error number that posix_spawn returns directly rather than through errno; for example
// ENOENT becomes SE_ERR_FNF.
std::intptr_t SpawnResult(int error) {
    switch (error) {
        case 0: return SHELL_EXECUTE_SUCCESS;
        case ENOENT: return SE_ERR_FNF;
        case EACCES:
        case EPERM: return SE_ERR_ACCESSDENIED;
        case ENOMEM: return SE_ERR_OOM;
        default: return SE_ERR_NOASSOC;
    }
}

// `args` must hold at least the program, since argv[0] is what gets started. The argv pointers
// borrow the strings in `args`, which therefore have to stay unchanged until the spawn call
// returns.
std::intptr_t Spawn(const std::vector<std::string>& args, const std::string& directory, bool search_path) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return SE_ERR_OOM;
    // The directory change happens in the child only; this process keeps its own working
    // directory.
    if (!directory.empty() && posix_spawn_file_actions_addchdir_np(&actions, directory.c_str()) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return SE_ERR_OOM;
    }
    // The program runs on its own, as a program started from the desktop
    // would: in a session of its own (it outlives us and our terminal) and
    // with no signal blocked that one of our threads happened to block.
    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return SE_ERR_OOM;
    }
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    // The empty mask set above takes effect only because POSIX_SPAWN_SETSIGMASK is among the
    // flags.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    const int error = search_path ? posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ)
                                  : posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // Only a successful spawn has a child to wait for.
    if (error == 0) Reap(pid);
    return SpawnResult(error);
}

}  // namespace

LinuxShellBackend& LinuxShellBackend::Instance() {
    static LinuxShellBackend backend;
    return backend;
}

// For example "-a  b" yields the program, "-a" and "b". Quotes are ordinary characters, so a
// quoted name with a blank in it still becomes two words.
std::vector<std::string> SpawnArguments(const std::string& program, const std::string& parameters) {
    std::vector<std::string> args{program};
    std::string word;
    for (char c : parameters) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            // A run of blanks adds no empty arguments.
            if (!word.empty()) args.push_back(word);
            word.clear();
        } else {
            word.push_back(c);
        }
    }
    // The last word has no blank after it to push it.
    if (!word.empty()) args.push_back(word);
    return args;
}

int LinuxShellBackend::MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) {
    // The presenter is copied under the lock but called outside it, so a box that stays open
    // blocks nobody and the presenter may itself show a box or install another presenter.
    MessageBoxPresenter presenter;
    {
        std::lock_guard<std::mutex> lock(g_presenter_mutex);
        presenter = Presenter();
    }
    if (presenter) return presenter(owner, text, caption, type);
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    return DeclinedMessageBoxAnswer(type);
}

std::intptr_t LinuxShellBackend::ShellExecute(HWND, const std::string& operation, const std::string& file,
                                              const std::string& parameters, const std::string& directory,
                                              int) {
    // An empty operation counts as "open"; any other verb, such as "print", is turned down.
    if (!operation.empty() && operation != "open") return SE_ERR_NOASSOC;
    if (file.empty()) return SE_ERR_FNF;
    if (!directory.empty()) {
        struct stat st {};
        if (::stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return SE_ERR_PNF;
    }
    // Text with "://" anywhere in it skips the file checks and goes to the opener as it is.
    const bool address = file.find("://") != std::string::npos;
    struct stat st {};
    if (!address) {
        if (::stat(file.c_str(), &st) != 0) return SE_ERR_FNF;
        // Folders usually carry the execute bit too, so the regular-file test is what sends them
        // to the opener.
        if (S_ISREG(st.st_mode) && ::access(file.c_str(), X_OK) == 0) {
            return Spawn(SpawnArguments(file, parameters), directory, false);
        }
    }
    // A document, folder or web address: the desktop's opener decides.
    return Spawn({"xdg-open", file}, directory, true);
}

std::string LinuxShellBackend::ExecutablePath() {
    std::vector<char> buffer(4096);
    for (;;) {
        // readlink adds no terminator and cuts a long path silently. A result that fills the
        // buffer may be cut, so 4096 bytes grow to 8192 and the call is repeated until there is
        // room to spare.
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return "";
        if (static_cast<size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<size_t>(n));
        buffer.resize(buffer.size() * 2);
    }
}

std::string LinuxShellBackend::ProductVersion() { return VELLUM_PRODUCT_VERSION; }

}  // namespace vellum::platform::linux_backend

// Returns the former presenter so the caller can put it back later; installing an empty one brings
// back the stderr output.
MessageBoxPresenter InstallMessageBoxPresenter(MessageBoxPresenter presenter) {
    std::lock_guard<std::mutex> lock(vellum::platform::linux_backend::g_presenter_mutex);
    MessageBoxPresenter previous = std::move(vellum::platform::linux_backend::Presenter());
    vellum::platform::linux_backend::Presenter() = std::move(presenter);
    return previous;
}
