/*
 * Assigns the characters of a text to keycodes and writes the matching XKB keymap. PlanKeymaps
 * makes the runs, and KeymapText must be given one of them unchanged, because both derive a
 * keycode from the position of its keysym in the run.
 */
#include "platform/linux/wayland/keymap_plan.h"

#include <xkbcommon/xkbcommon.h>

#include <unordered_map>

#include "platform/linux/x11/vk_keysym.h"

namespace vellum::wayland {

namespace {

// Must equal what KeysymOfCharacter returns for a line break, so that line breaks inside the text
// share the Enter key.
constexpr uint32_t kReturnKeysym = 0xFF0D;

std::string KeysymName(uint32_t keysym) {
  char name[64] = {};
  if (xkb_keysym_get_name(keysym, name, sizeof(name)) <= 0) return "NoSymbol";
  return name;
}

}  // namespace

std::vector<KeymapRun> PlanKeymaps(const std::u32string& text, size_t max_keys, size_t* skipped) {
  std::vector<KeymapRun> runs;
  std::unordered_map<uint32_t, uint32_t> keycode_of;  // keysym -> keycode, current run
  size_t dropped = 0;
  if (max_keys == 0) max_keys = 1;
  for (char32_t c : text) {
    const auto keysym = static_cast<uint32_t>(x11::KeysymOfCharacter(c));
    if (keysym == 0) {
      ++dropped;
      continue;
    }
    if (runs.empty() || (keycode_of.count(keysym) == 0 && runs.back().keysyms.size() >= max_keys)) {
      runs.emplace_back();
      keycode_of.clear();
    }
    KeymapRun& run = runs.back();
    if (keysym == kReturnKeysym) {
      run.strokes.push_back(kFirstKeycode);
      continue;
    }
    auto it = keycode_of.find(keysym);
    if (it == keycode_of.end()) {
      // The keysym is pushed first, so the first one gets 9 + 1 = 10. With max_keys 2, "abca"
      // becomes a=10, b=11, then a new run with c=10, a=11: keycodes mean something only within
      // their run.
      run.keysyms.push_back(keysym);
      it = keycode_of.emplace(keysym, kFirstKeycode + static_cast<uint32_t>(run.keysyms.size())).first;
    }
    run.strokes.push_back(it->second);
  }
  if (runs.empty()) runs.emplace_back();  // Enter alone still needs a keymap
  if (skipped) *skipped = dropped;
  return runs;
}

std::string KeymapText(const KeymapRun& run) {
  // 240 keysyms end at keycode 249, below the declared maximum of 255; a longer run raises that
  // maximum.
  const uint32_t last = kFirstKeycode + static_cast<uint32_t>(run.keysyms.size());
  std::string k = "xkb_keymap {\nxkb_keycodes \"vellum\" {\n";
  k += "  minimum = 8;\n  maximum = " + std::to_string(last < 255 ? 255 : last) + ";\n";
  for (uint32_t kc = kFirstKeycode; kc <= last; ++kc)
    k += "  <K" + std::to_string(kc) + "> = " + std::to_string(kc) + ";\n";
  k += "};\n";
  k += "xkb_types \"vellum\" { include \"complete\" };\n";
  k += "xkb_compatibility \"vellum\" { include \"complete\" };\n";
  k += "xkb_symbols \"vellum\" {\n";
  k += "  key <K" + std::to_string(kFirstKeycode) + "> { [ Return ] };\n";
  for (size_t i = 0; i < run.keysyms.size(); ++i)
    k += "  key <K" + std::to_string(kFirstKeycode + 1 + i) + "> { [ " + KeysymName(run.keysyms[i]) + " ] };\n";
  k += "};\n};\n";
  return k;
}

}  // namespace vellum::wayland
