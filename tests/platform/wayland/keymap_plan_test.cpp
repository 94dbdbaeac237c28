// Keymaps planned for a text: each character of a run has a key of its own,
// repeated characters share it, and a text with more distinct characters than
// one keymap holds is split in order.
#include "platform/linux/wayland/keymap_plan.h"

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon.h>

#include <set>

namespace vellum::wayland {
namespace {

// What a client's xkbcommon makes of the keymap: the keysym on each stroke.
std::vector<uint32_t> Compile(const KeymapRun& run) {
  xkb_context* ctx = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  const std::string text = KeymapText(run);
  xkb_keymap* km =
      xkb_keymap_new_from_string(ctx, text.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
  std::vector<uint32_t> syms;
  if (km != nullptr) {
    xkb_state* st = xkb_state_new(km);
    for (uint32_t kc : run.strokes) syms.push_back(xkb_state_key_get_one_sym(st, kc));
    syms.push_back(xkb_state_key_get_one_sym(st, kFirstKeycode));
    xkb_state_unref(st);
    xkb_keymap_unref(km);
  }
  xkb_context_unref(ctx);
  return syms;
}

TEST(KeymapPlan, EveryCharacterArrivesAsItselfThroughTheCompiledKeymap) {
  const std::u32string text = U"aA1 ;~中文中𠀀é\t";
  size_t skipped = 9;
  auto runs = PlanKeymaps(text, kMaxKeysPerKeymap, &skipped);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(skipped, 0u);
  EXPECT_EQ(runs[0].strokes.size(), text.size());
  EXPECT_EQ(runs[0].keysyms.size(), text.size() - 1);  // 中 twice, one key
  std::vector<uint32_t> expected;
  for (char32_t c : text) expected.push_back(xkb_utf32_to_keysym(c));
  expected.push_back(XKB_KEY_Return);
  EXPECT_EQ(Compile(runs[0]), expected);
}

TEST(KeymapPlan, ManyDistinctCharactersAreSplitIntoRunsInOrder) {
  std::u32string text;
  for (char32_t c = 0x4E00; c < 0x4E00 + 500; ++c) text += c;
  text += U"一abc";  // U+4E00 again, now in the last run
  auto runs = PlanKeymaps(text, 200, nullptr);
  ASSERT_EQ(runs.size(), 3u);
  size_t strokes = 0;
  std::u32string replay;
  for (const KeymapRun& run : runs) {
    EXPECT_LE(run.keysyms.size(), 200u);
    std::set<uint32_t> keys(run.strokes.begin(), run.strokes.end());
    EXPECT_EQ(keys.size(), run.keysyms.size());
    strokes += run.strokes.size();
    auto syms = Compile(run);
    ASSERT_EQ(syms.size(), run.strokes.size() + 1);
    for (size_t i = 0; i + 1 < syms.size(); ++i) replay += static_cast<char32_t>(xkb_keysym_to_utf32(syms[i]));
  }
  EXPECT_EQ(strokes, text.size());
  EXPECT_EQ(replay, text);
}

TEST(KeymapPlan, ControlCodesAreLeftOutAndEnterAloneStillHasAKeymap) {
  size_t skipped = 0;
  auto runs = PlanKeymaps(std::u32string(U"a\x01"
                                         U"b\x7f"),
                          kMaxKeysPerKeymap, &skipped);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(skipped, 2u);
  EXPECT_EQ(runs[0].strokes.size(), 2u);
  auto empty = PlanKeymaps(U"", kMaxKeysPerKeymap, nullptr);
  ASSERT_EQ(empty.size(), 1u);
  EXPECT_EQ(Compile(empty[0]), std::vector<uint32_t>{XKB_KEY_Return});
}

}  // namespace
}  // namespace vellum::wayland
