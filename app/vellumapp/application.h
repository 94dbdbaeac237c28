// The application object CMyVellumAppApp: the single-instance check, the
// keystroke backend, the command socket and the main dialog, run for the
// whole life of the process.
#pragma once

#include <string>
#include <vector>

namespace vellumapp {

class CMyVellumAppApp {
 public:
  // Runs the program; the result is the process's exit status.
  int InitInstance(int argc, char** argv);
};

// The second-instance notice.
constexpr const char* kAlreadyRunningText = "程序已运行!";
constexpr const char* kAlreadyRunningCaption = "注意";

}  // namespace vellumapp
