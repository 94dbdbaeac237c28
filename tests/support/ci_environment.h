// Whether the tests run under CI (CI set to anything but empty, "false" or
// "0"). A developer may lack an optional part (the corpus, Xvfb, sway, ...),
// and tests that need it then skip; under CI every part is installed, so a
// missing one is a failure there, never a skip.
#pragma once

#include <cstdlib>
#include <cstring>

namespace vt {

inline bool RunningUnderCi() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && *ci != '\0' && std::strcmp(ci, "false") != 0 && std::strcmp(ci, "0") != 0;
}

}  // namespace vt
