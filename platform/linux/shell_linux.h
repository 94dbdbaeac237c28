// The desktop shell backend: programs started with posix_spawn, documents and
// web addresses handed to xdg-open, the executable's path from
// /proc/self/exe and the product version the build was made with. Message
// boxes go to the installed presenter (platform/shell.h).
#pragma once

#include <string>
#include <vector>

#include "platform/shell.h"

namespace vellum::platform::linux_backend {

class LinuxShellBackend : public ShellBackend {
public:
    static LinuxShellBackend& Instance();

    int MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) override;
    std::intptr_t ShellExecute(HWND owner, const std::string& operation, const std::string& file,
                               const std::string& parameters, const std::string& directory, int show) override;
    std::string ExecutablePath() override;
    std::string ProductVersion() override;
};

// The argument vector of a program started with a parameter text: the
// program, then the parameters split at blanks (no shell is involved, so no
// character of the text has a meaning beyond separating words).
std::vector<std::string> SpawnArguments(const std::string& program, const std::string& parameters);

}  // namespace vellum::platform::linux_backend
