// Loading corpus photographs as 8-bit grey frames for the linear tests.
#pragma once

#include <string>

#include "tests/support/symbol_render.h"

namespace lt {

// Image file to grey, as vellum-decode reads it. False when unreadable.
bool LoadGrey(const std::string& path, vt::GreyImage* out);

}  // namespace lt
