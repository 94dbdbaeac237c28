// Keymaps that hold exactly the characters of a text. A compositor's virtual
// keyboard types key positions; the keymap uploaded before the strokes decides
// which character each position gives, so every Unicode character arrives as
// itself whatever the user's layout. One keymap holds at most `max_keys`
// characters (X11 clients under XWayland see keycodes up to 255 only): a text
// with more distinct characters is typed in runs, each with its own keymap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vellum::wayland {

// The first keycode (XKB numbering: evdev code + 8) a keymap uses.
constexpr uint32_t kFirstKeycode = 9;
// Characters per keymap; Enter takes one more keycode.
constexpr size_t kMaxKeysPerKeymap = 240;

struct KeymapRun {
  // keysyms[i] sits on keycode kFirstKeycode + 1 + i; Enter on kFirstKeycode.
  std::vector<uint32_t> keysyms;
  // The keycodes to press, one per character of the run, in text order.
  std::vector<uint32_t> strokes;
};

// Splits `text` into runs in order. Characters without a keysym (control
// codes) are left out and counted in *skipped.
std::vector<KeymapRun> PlanKeymaps(const std::u32string& text, size_t max_keys, size_t* skipped);

// The XKB keymap (text format) of one run.
std::string KeymapText(const KeymapRun& run);

}  // namespace vellum::wayland
