// ReplyReader::Parse and Find on arbitrary text.
//
// Input: one byte giving the length of a name to look up, the name, then the
// reply text (made NUL-terminated). Checks that Parse accepts exactly the
// texts beginning with "{", that the tree's links agree with each other, and
// that Find returns the first top-level node of a name.
#pragma once

#include "online/reply_reader.h"
#include "fuzz/fuzz_input.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace fuzz {

inline void CheckReplyTree(const vellum::online::ReplyReader& reader, size_t textSize) {
    using vellum::online::ReplyNode;
    // Iterative walk: trees can nest as deep as the text is long.
    std::vector<const ReplyNode*> pending;
    for (const ReplyNode* top = reader.First(); top != nullptr; top = top->next) {
        if (top->parent != nullptr) std::abort();
        pending.push_back(top);
    }
    size_t visited = 0;
    while (!pending.empty()) {
        const ReplyNode* node = pending.back();
        pending.pop_back();
        if (++visited > 4 * textSize + 16) std::abort();  // a cycle, or nodes out of thin air
        if (node->type < vellum::online::kMemberString || node->type > vellum::online::kElementWord) std::abort();
        const ReplyNode* last = nullptr;
        for (const ReplyNode* c = node->first_child; c != nullptr; c = c->next) {
            if (c->parent != node) std::abort();
            pending.push_back(c);
            last = c;
        }
        if (node->first_child != nullptr && node->last_child != last) std::abort();
    }
}

inline void RunReply(const uint8_t* bytes, size_t size) {
    InputReader in(bytes, size);
    const size_t nameLength = std::min<size_t>(in.U8(), in.RestSize());
    // Find takes a C string: the name ends at its first NUL byte.
    const std::string name =
        std::string(reinterpret_cast<const char*>(in.Rest()), nameLength).c_str();
    const uint8_t* rest = in.Rest() + nameLength;
    const size_t restSize = in.RestSize() - nameLength;
    const std::string text(reinterpret_cast<const char*>(rest), restSize);  // c_str() stops at a NUL

    vellum::online::ReplyReader reader;
    const bool parsed = reader.Parse(text.c_str());
    if (parsed != (text.c_str()[0] == '{')) std::abort();
    if (!parsed) {
        if (reader.First() != nullptr || reader.Find(name.c_str()) != nullptr) std::abort();
        return;
    }
    CheckReplyTree(reader, std::strlen(text.c_str()));
    for (const auto* top = reader.First(); top != nullptr; top = top->next) {
        const auto* found = reader.Find(top->key.c_str());
        if (found == nullptr || found->key != top->key) std::abort();
        // The first top-level node of that key, as far as a C string can name it.
        if (top->key.find('\0') == std::string::npos) {
            const vellum::online::ReplyNode* first = reader.First();
            while (first->key != top->key) first = first->next;
            if (found != first) std::abort();
        }
        (void)vellum::online::ReadReplyNumber(top->value);
    }
    const auto* found = reader.Find(name.c_str());
    if (found != nullptr && found->key != name) std::abort();
    // A second parse replaces the tree.
    if (!reader.Parse("{\"a\":1}") || reader.Find("a") == nullptr || reader.Find(name.c_str()) != nullptr) {
        if (name != "a") std::abort();
    }
}

}  // namespace fuzz
