/*
 * Builds a tree from the reply in one left-to-right pass, steered by three pieces of state:
 * whether a key is expected next, the node last created for a key or quoted array element, and the
 * innermost open container. Top-level members form a list starting at first_ and linked through
 * `next`; nested nodes hang below their container and are linked the same way. Find walks the
 * top-level list only. Each Parse begins by dropping the earlier tree, so node pointers taken from
 * it must not be used afterwards.
 */
#include "online/reply_reader.h"

#include <cstring>
#include <limits>

namespace vellum::online {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsArray(const ReplyNode* c) {
  return c != nullptr && (c->type == kMemberArray || c->type == kElementArray);
}

// strchr also matches the terminating NUL of `set`, so a NUL character has to be ruled out first.
bool IsOneOf(char c, const char* set) { return c != '\0' && std::strchr(set, c) != nullptr; }

// Index of the first character of `set` at or after `from`; the text's length
// when there is none.
size_t FindAny(const std::string& t, size_t from, const char* set) {
  // After an unclosed string the caller passes the text's length plus one, so `from` may lie
  // beyond the end.
  if (from >= t.size()) return t.size();
  size_t i = t.find_first_of(set, from);
  return i == std::string::npos ? t.size() : i;
}

// Appends the characters from `start` up to a double quote whose preceding
// character is not a backslash (backslashes are kept, nothing is unescaped).
// Returns the index of that closing quote, or the text's length when the
// string is not closed. t[start - 1] is the opening quote.
size_t ReadQuoted(const std::string& t, size_t start, std::string& out) {
  // The look back at t[i - 1] stays in bounds because `start` follows the opening quote. For the
  // characters a\"b" the result is a\"b, backslash included, and for an empty string the first
  // character already closes it.
  size_t i = start;
  while (i < t.size() && !(t[i] == '"' && t[i - 1] != '\\')) ++i;
  out.append(t, start, i - start);
  return i;
}

}  // namespace

int32_t ReadReplyNumber(const std::string& text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && text[i] == '-') {
    negative = true;
    ++i;
  }
  // Accumulate towards the sign so that the most negative value is reachable.
  int64_t value = 0;
  const int64_t limit = negative ? -static_cast<int64_t>(std::numeric_limits<int32_t>::min())
                                 : std::numeric_limits<int32_t>::max();
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Before each step the value is below the limit, about 2^31, so ten times it plus a digit fits
    // easily in 64 bits. "2147483648" is cut to 2147483647, while "-2147483648" reaches its limit
    // exactly and is kept.
    if (value >= limit) {
      value = limit;
      // Further digits cannot bring the value back into range.
      break;
    }
  }
  return static_cast<int32_t>(negative ? -value : value);
}

// The vector holds pointers rather than nodes, so the raw links between nodes stay valid when it
// grows.
ReplyNode* ReplyReader::NewNode() {
  nodes_.push_back(std::make_unique<ReplyNode>());
  return nodes_.back().get();
}

void ReplyReader::Clear() {
  nodes_.clear();
  text_.clear();
  first_ = nullptr;
}

namespace {

// The parent link set here is what lets a closing bracket climb back out in Parse.
void AppendChild(ReplyNode* parent, ReplyNode* child) {
  child->parent = parent;
  if (parent->last_child == nullptr) {
    parent->first_child = child;
  } else {
    parent->last_child->next = child;
  }
  parent->last_child = child;
}

}  // namespace

bool ReplyReader::Parse(const char* text) {
  Clear();
  // An empty string fails here too, since its first character is the terminator. Clear has already
  // run, so a refused text leaves the reader empty.
  if (text == nullptr || text[0] != '{') return false;
  text_ = text;
  const std::string& t = text_;
  const size_t end = t.size();

  ReplyNode* top_tail = nullptr;  // last node of the top-level list
  bool key_expected = true;       // K
  ReplyNode* node = nullptr;      // N: the current node
  ReplyNode* container = nullptr; // C: the current container

  // The outer brace is stepped over and gets no node; a null container therefore means the top
  // level.
  size_t pos = 1;
  while (pos < end) {
    const char ch = t[pos];
    size_t next = pos + 1;
    if (IsBlank(ch)) {
      // skipped
    } else if (ch == ',') {
      // This holds inside arrays as well, so a quoted element arrives in the same branch as a
      // member key.
      key_expected = true;
    } else if (ch == ':') {
      key_expected = false;
    } else if (ch == '[' || ch == '{') {
      const bool array = ch == '[';
      if (!key_expected) {
        if (node != nullptr) {
          // The node made when the key was read becomes the container itself: in "a":[1,2] node a
          // turns into a kMemberArray and the numbers become its children.
          node->type = array ? kMemberArray : kMemberObject;
          container = node;
          key_expected = true;
        }
      } else if (container != nullptr) {
        // A bracket with no key before it is an element of the open container, as the inner brace
        // in "a":[{"b":1}] is.
        ReplyNode* element = NewNode();
        element->type = array ? kElementArray : kElementObject;
        AppendChild(container, element);
        container = element;
      }
    } else if (ch == ']' || ch == '}') {
      // Either kind of bracket closes the innermost container. A top-level member has no parent,
      // so closing it returns to the top level.
      if (container != nullptr) container = container->parent;
      key_expected = true;
    } else if (ch == '"') {
      if (!key_expected) {
        if (node != nullptr) {
          node->type = kMemberString;
          const size_t close = ReadQuoted(t, pos + 1, node->value);
          // The scan resumes on the delimiter itself, not after it, so that the next turn still
          // sees the comma or bracket and updates the state.
          next = FindAny(t, close + 1, ",]}");
        }
      } else {
        ReplyNode* m = NewNode();
        const size_t close = ReadQuoted(t, pos + 1, m->key);
        if (IsArray(container)) {
          // An array string has no name, so its text is stored both as key and as value.
          m->value = m->key;
          m->type = kElementString;
          next = FindAny(t, close + 1, ",]");
        } else {
          next = FindAny(t, close + 1, ":");
        }
        // No container can be open while first_ is null, because one is opened only on an existing
        // node or inside another container.
        if (first_ == nullptr) {
          first_ = m;
          top_tail = m;
        } else if (container != nullptr) {
          AppendChild(container, m);
        } else {
          top_tail->next = m;
          top_tail = m;
        }
        node = m;
      }
    } else if (ch >= '1' && ch <= '9') {
      ReplyNode* target = nullptr;
      const char* stops = ",]}";
      if (IsArray(container)) {
        target = NewNode();
        target->type = kElementNumber;
        AppendChild(container, target);
        stops = ",]";
      } else if (node != nullptr) {
        target = node;
        target->type = kMemberNumber;
      }
      if (target != nullptr) {
        target->value.clear();
        // The minus sign was skipped as an unknown character one turn earlier, so it is recovered
        // by looking back; pos is at least 1 here.
        if (t[pos - 1] == '-') target->value.push_back('-');
        size_t i = pos;
        for (; i < end && !IsOneOf(t[i], stops); ++i) {
          if (!IsBlank(t[i])) target->value.push_back(t[i]);
        }
        // `value` keeps the whole text up to the delimiter without blanks, while `number` takes
        // only the leading integer: 12.5 gives "12.5" and 12.
        target->number = ReadReplyNumber(target->value);
        next = i;
      }
    } else if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z')) {
      ReplyNode* target = nullptr;
      const bool element = IsArray(container);
      if (element) {
        target = NewNode();
        AppendChild(container, target);
      } else {
        target = node;
      }
      if (target != nullptr) {
        const char* stops = element ? ",]" : ",]}";
        target->literal.clear();
        bool quoted = false;
        size_t i = pos;
        for (; i < end; ++i) {
          const char c = t[i];
          // Delimiters between quotes belong to the word, so they end it only while `quoted` is
          // false.
          if (!quoted && IsOneOf(c, stops)) break;
          if (c == '"' || c == '\'') quoted = !quoted;
          if (!IsBlank(c)) target->literal.push_back(c);
        }
        // The comparison is case-sensitive; null and other words get the word type.
        const bool boolean = target->literal == "true" || target->literal == "false";
        if (element) {
          target->type = boolean ? kElementBool : kElementWord;
        } else {
          target->type = boolean ? kMemberBool : kMemberWord;
        }
        next = i;
      }
    }
    // Any other character is skipped.
    pos = next;
  }
  return true;
}

const ReplyNode* ReplyReader::Find(const char* name) const {
  if (name == nullptr) return nullptr;
  const size_t length = std::strlen(name);
  for (const ReplyNode* n = first_; n != nullptr; n = n->next) {
    // Comparing lengths first keeps "sha" from matching "sha256" and keeps memcmp within the key.
    // With duplicate names the earliest one wins.
    if (n->key.size() == length && std::memcmp(n->key.data(), name, length) == 0) return n;
  }
  return nullptr;
}

}  // namespace vellum::online
