// Starting a new process of this program (the restart command).
#pragma once

#include <string>
#include <vector>

namespace vellumapp {

// Full path of the running executable, of any length; empty when unknown.
std::string ExecutablePath();

// Starts `path` with `args` (args[0] is the program name the new process
// sees) without a shell, so blanks or quotes in the path need no quoting.
// The new process is not waited for. False when it could not be started.
bool StartDetachedProcess(const std::string& path, const std::vector<std::string>& args);

}  // namespace vellumapp
