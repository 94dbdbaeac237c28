/*
 * Plays the part of the Windows keyboard calls in memory. Lookups run over two maps that the
 * constructor fills from a US table: character to scan code with shift state, and scan code to
 * virtual key. Strokes and posted messages share one list, which keeps their relative order, while
 * attach calls go to a second. What GetFocus returns depends on earlier SetForeground and
 * AttachThreadInput calls and on the calling thread. One mutex guards this state and is not
 * recursive, so code holding it must not call another public method.
 */
#include "platform/sim/sim_keyboard.h"

#include <cstring>

#include "platform/threads.h"

KeyboardRecord KeyboardRecord::Stroke(BYTE vk, DWORD flags, BYTE scan) {
    KeyboardRecord r;
    r.kind = Kind::Stroke;
    r.virtualKey = vk;
    r.scanCode = scan;
    r.flags = flags;
    return r;
}

KeyboardRecord KeyboardRecord::Message(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    KeyboardRecord r;
    r.kind = Kind::Message;
    r.hwnd = hwnd;
    r.message = message;
    r.wParam = wParam;
    r.lParam = lParam;
    return r;
}

// Compares only the fields that belong to the record's kind; the other kind's fields are ignored.
bool KeyboardRecord::operator==(const KeyboardRecord& o) const {
    if (kind != o.kind) return false;
    if (kind == Kind::Stroke) return virtualKey == o.virtualKey && scanCode == o.scanCode && flags == o.flags;
    return hwnd == o.hwnd && message == o.message && wParam == o.wParam && lParam == o.lParam;
}

namespace {

// US layout: scan code set 1 and the virtual key of each scan code.
struct KeyDef {
    char plain;
    char shifted;
    UINT scan;
    UINT vk;
};

// Both characters of a key share one scan code and virtual key. For letters and digits the virtual
// key is the ASCII code of the capital letter or digit, so 'q' and 'Q' both map to 'Q'.
constexpr KeyDef kUsLayout[] = {
    {'1', '!', 0x02, '1'}, {'2', '@', 0x03, '2'}, {'3', '#', 0x04, '3'}, {'4', '$', 0x05, '4'},
    {'5', '%', 0x06, '5'}, {'6', '^', 0x07, '6'}, {'7', '&', 0x08, '7'}, {'8', '*', 0x09, '8'},
    {'9', '(', 0x0A, '9'}, {'0', ')', 0x0B, '0'}, {'-', '_', 0x0C, 0xBD}, {'=', '+', 0x0D, 0xBB},
    {'q', 'Q', 0x10, 'Q'}, {'w', 'W', 0x11, 'W'}, {'e', 'E', 0x12, 'E'}, {'r', 'R', 0x13, 'R'},
    {'t', 'T', 0x14, 'T'}, {'y', 'Y', 0x15, 'Y'}, {'u', 'U', 0x16, 'U'}, {'i', 'I', 0x17, 'I'},
    {'o', 'O', 0x18, 'O'}, {'p', 'P', 0x19, 'P'}, {'[', '{', 0x1A, 0xDB}, {']', '}', 0x1B, 0xDD},
    {'a', 'A', 0x1E, 'A'}, {'s', 'S', 0x1F, 'S'}, {'d', 'D', 0x20, 'D'}, {'f', 'F', 0x21, 'F'},
    {'g', 'G', 0x22, 'G'}, {'h', 'H', 0x23, 'H'}, {'j', 'J', 0x24, 'J'}, {'k', 'K', 0x25, 'K'},
    {'l', 'L', 0x26, 'L'}, {';', ':', 0x27, 0xBA}, {'\'', '"', 0x28, 0xDE}, {'`', '~', 0x29, 0xC0},
    {'\\', '|', 0x2B, 0xDC}, {'z', 'Z', 0x2C, 'Z'}, {'x', 'X', 0x2D, 'X'}, {'c', 'C', 0x2E, 'C'},
    {'v', 'V', 0x2F, 'V'}, {'b', 'B', 0x30, 'B'}, {'n', 'N', 0x31, 'N'}, {'m', 'M', 0x32, 'M'},
    {',', '<', 0x33, 0xBC}, {'.', '>', 0x34, 0xBE}, {'/', '?', 0x35, 0xBF},
};

}  // namespace

SimKeyboard::SimKeyboard() {
    for (const KeyDef& k : kUsLayout) {
        keyScan_[static_cast<BYTE>(k.plain)] = k.scan;
        // Bit 16 marks that Shift is needed: 'a' gives 0x1E and 'A' gives 0x1001E. The reverse map
        // below stores the bare scan code without that bit.
        keyScan_[static_cast<BYTE>(k.shifted)] = k.scan | (1u << 16);
        scanToVirtualKey_[k.scan] = k.vk;
    }
    // These keys yield the same character with or without Shift, so they do not fit the table's
    // pairs and are entered by hand as unshifted.
    keyScan_[' '] = 0x39;
    scanToVirtualKey_[0x39] = VK_SPACE;
    keyScan_['\t'] = 0x0F;
    scanToVirtualKey_[0x0F] = VK_TAB;
    keyScan_['\b'] = 0x0E;
    scanToVirtualKey_[0x0E] = VK_BACK;
    keyScan_['\r'] = 0x1C;
    scanToVirtualKey_[0x1C] = VK_RETURN;
}

void SimKeyboard::KeybdEvent(BYTE virtualKey, BYTE scanCode, DWORD flags, std::uintptr_t) {
    std::lock_guard<std::mutex> lock(mutex_);
    records_.push_back(KeyboardRecord::Stroke(virtualKey, flags, scanCode));
}

DWORD SimKeyboard::OemKeyScan(WORD oemChar) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = keyScan_.find(oemChar);
    return it == keyScan_.end() ? OEM_KEY_SCAN_UNMAPPED : it->second;
}

UINT SimKeyboard::MapVirtualKeyA(UINT code, UINT mapType) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (mapType == MAPVK_VSC_TO_VK) {
        auto it = scanToVirtualKey_.find(code);
        return it == scanToVirtualKey_.end() ? 0 : it->second;
    }
    if (mapType == MAPVK_VK_TO_VSC) {
        // The map is keyed by scan code, so the reverse lookup is a linear search in ascending
        // order; if two keys shared a virtual key, the lower scan code would win. 0 means no
        // match.
        for (const auto& [scan, vk] : scanToVirtualKey_)
            if (vk == code) return scan;
    }
    return 0;
}

HWND SimKeyboard::GetForegroundWindow() {
    std::lock_guard<std::mutex> lock(mutex_);
    return foreground_;
}

DWORD SimKeyboard::GetWindowThreadProcessId(HWND hwnd, DWORD* processId) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the foreground and focus windows are known here, and both are taken to belong to
    // foregroundThread_. Any other handle, or null, gives thread 0 and process 0.
    DWORD thread = (hwnd != nullptr && (hwnd == foreground_ || hwnd == focus_)) ? foregroundThread_ : 0;
    if (processId != nullptr) *processId = thread != 0 ? 1 : 0;
    return thread;
}

BOOL SimKeyboard::AttachThreadInput(DWORD attachThread, DWORD attachToThread, BOOL attach) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Logged before the arguments are checked, so refused calls appear in AttachCalls too.
    attachCalls_.push_back({attachThread, attachToThread, attach});
    if (attachThread == 0 || attachToThread == 0 || attachThread == attachToThread) return FALSE;
    // The pair is ordered: a detach must name the two threads in the same order as the attach.
    // Because the pairs form a set, attaching twice still needs just one detach, and a second
    // detach returns FALSE.
    auto key = std::make_pair(attachThread, attachToThread);
    if (attach) {
        attached_.insert(key);
        return TRUE;
    }
    return attached_.erase(key) > 0 ? TRUE : FALSE;
}

HWND SimKeyboard::GetFocus() {
    std::lock_guard<std::mutex> lock(mutex_);
    DWORD me = GetCurrentThreadId();
    // An attachment in either direction is enough, but it has to be direct; a chain through a
    // third thread does not count.
    bool shares = me == foregroundThread_ || attached_.count({foregroundThread_, me}) > 0 ||
                  attached_.count({me, foregroundThread_}) > 0;
    return shares ? focus_ : nullptr;
}

BOOL SimKeyboard::PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A null window is refused and leaves no record.
    if (hwnd == nullptr) return FALSE;
    records_.push_back(KeyboardRecord::Message(hwnd, message, wParam, lParam));
    return TRUE;
}

void SimKeyboard::SetForeground(HWND foreground, DWORD foregroundThread, HWND focus) {
    std::lock_guard<std::mutex> lock(mutex_);
    foreground_ = foreground;
    foregroundThread_ = foregroundThread;
    focus_ = focus;
}

void SimKeyboard::SetKeyScan(WORD oemChar, DWORD scanAndShift) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Changes just the character lookup; MapVirtualKeyA keeps answering from the original layout.
    if (scanAndShift == OEM_KEY_SCAN_UNMAPPED)
        keyScan_.erase(oemChar);
    else
        keyScan_[oemChar] = scanAndShift;
}

std::vector<KeyboardRecord> SimKeyboard::Records() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return records_;
}

std::vector<AttachCall> SimKeyboard::AttachCalls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return attachCalls_;
}

bool SimKeyboard::IsAttached(DWORD attachThread, DWORD attachToThread) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return attached_.count({attachThread, attachToThread}) > 0;
}

// Empties both logs but keeps the current attachments, the foreground state and the layout.
void SimKeyboard::ClearRecords() {
    std::lock_guard<std::mutex> lock(mutex_);
    records_.clear();
    attachCalls_.clear();
}
