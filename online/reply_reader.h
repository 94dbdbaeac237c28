// Lenient reader of the configuration server's JSON-like reply.
//
// One pass over the characters builds a tree of nodes; the reader never
// reports a syntax error once the text begins with "{". Callers look up
// top-level members by name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vellum::online {

// Node types.
enum ReplyNodeType : int32_t {
  kMemberString = 0,
  kMemberNumber = 1,
  kMemberArray = 2,
  kMemberObject = 3,
  kMemberBool = 4,
  kMemberWord = 5,
  kElementString = 6,
  kElementNumber = 7,
  kElementArray = 8,
  kElementObject = 9,
  kElementBool = 10,
  kElementWord = 11,
};

struct ReplyNode {
  std::string key;      // member name; for string elements of an array the element text
  int32_t type = kMemberString;
  std::string value;    // text of a string or number value
  int32_t number = 0;   // decimal value of a number, read from `value`
  std::string literal;  // bare word value such as true, false or null
  ReplyNode* first_child = nullptr;
  ReplyNode* next = nullptr;
  ReplyNode* parent = nullptr;
  ReplyNode* last_child = nullptr;  // bookkeeping: lets long arrays be built in linear time
};

class ReplyReader {
 public:
  ReplyReader() = default;
  ReplyReader(const ReplyReader&) = delete;
  ReplyReader& operator=(const ReplyReader&) = delete;

  // False when `text` is null, empty or does not begin with "{" (nothing is
  // built). Otherwise builds the tree and returns true. A second call
  // replaces the tree of the first.
  bool Parse(const char* text);

  // The first top-level node whose key equals `name` byte for byte, or null.
  const ReplyNode* Find(const char* name) const;

  // The first top-level node; the others follow through `next`.
  const ReplyNode* First() const { return first_; }

 private:
  ReplyNode* NewNode();
  void Clear();

  std::string text_;
  ReplyNode* first_ = nullptr;
  // Every node lives here, so releasing a deeply nested tree needs no recursion.
  std::vector<std::unique_ptr<ReplyNode>> nodes_;
};

// Reads an optional "-" and the leading decimal digits of `text`; stops at the
// first other character. Saturates at the limits of the 32-bit range.
int32_t ReadReplyNumber(const std::string& text);

}  // namespace vellum::online
