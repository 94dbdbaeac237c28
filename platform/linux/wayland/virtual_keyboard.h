// The keyboard interface on a Wayland compositor that offers virtual keyboards
// (zwp_virtual_keyboard_manager_v1). Each line is typed with a keymap that
// holds exactly its characters (see keymap_plan.h): the keymap is uploaded,
// then every character's key is pressed and released, then Enter. The
// compositor hands keymap and strokes to the focused client in the order they
// were sent, so a client that is slow to read still sees each character with
// the keymap it belongs to.
#pragma once

#include <memory>
#include <string>

#include "platform/linux/typing/line_typing_backend.h"

struct wl_display;
struct wl_registry;
struct wl_seat;
struct zwp_virtual_keyboard_manager_v1;
struct zwp_virtual_keyboard_v1;

namespace vellum::wayland {

class VirtualKeyboardBackend : public typing::LineTypingBackend {
 public:
  // Connects to `display_name` (nullptr: $WAYLAND_DISPLAY). Returns null with
  // `error` set when there is no compositor or it offers no virtual keyboard.
  static std::unique_ptr<VirtualKeyboardBackend> Open(const char* display_name, std::string* error);
  ~VirtualKeyboardBackend() override;
  VirtualKeyboardBackend(const VirtualKeyboardBackend&) = delete;
  VirtualKeyboardBackend& operator=(const VirtualKeyboardBackend&) = delete;

  // Keymaps uploaded so far (a line reuses the keymap in place when it fits).
  int keymaps_uploaded() const { return keymaps_uploaded_; }

  // Registry binding; public for the C listener.
  void OnGlobal(wl_registry* registry, uint32_t name, const char* interface, uint32_t version);

 protected:
  bool TypeLine(const std::u32string& text, bool enter) override;

 private:
  VirtualKeyboardBackend() = default;
  bool Connect(const char* display_name, std::string* error);
  void Disconnect();
  bool UploadKeymap(const std::string& keymap);
  void Key(uint32_t keycode, bool pressed);
  bool Flush();

  wl_display* display_ = nullptr;
  wl_registry* registry_ = nullptr;
  wl_seat* seat_ = nullptr;
  zwp_virtual_keyboard_manager_v1* manager_ = nullptr;
  zwp_virtual_keyboard_v1* keyboard_ = nullptr;
  std::string display_name_;
  std::string keymap_in_place_;
  int keymaps_uploaded_ = 0;
};

}  // namespace vellum::wayland
