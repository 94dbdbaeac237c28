/*
 * Checks the reply reader by the trees it builds from good, broken and random texts. The table
 * cases parse a text, render the nodes with Dump and compare one line, so that shape, type and
 * value are checked together. The other tests walk the nodes themselves to check lookup, parent
 * links, replacement of an earlier tree, number limits, and very deep or wide input. Many
 * expectations pin down lenient reading of malformed text, so a stricter reader would fail here.
 */
#include "online/reply_reader.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace vellum::online {
namespace {

// Renders a node list as text: key/type, then "=value" (strings), "=value#number"
// (numbers) or "=literal" (bare words), then the children in parentheses.
std::string Dump(const ReplyNode* n) {
  std::string out;
  // Siblings are walked in a loop and only children recurse, so the stack use grows with the
  // nesting depth and not with the length of a list.
  for (; n != nullptr; n = n->next) {
    // A rendered node has at least its slash and type, so an empty string here means the first
    // node, even when its key is empty as in array elements.
    if (!out.empty()) out += ",";
    out.append(n->key);
    out.push_back('/');
    out.append(std::to_string(n->type));
    switch (n->type) {
      case kMemberString:
      case kElementString:
        out += "=" + n->value;
        break;
      case kMemberNumber:
      case kElementNumber:
        out += "=" + n->value + "#" + std::to_string(n->number);
        break;
      case kMemberBool:
      case kMemberWord:
      case kElementBool:
      case kElementWord:
        out += "=" + n->literal;
        break;
      default:
        break;
    }
    if (n->first_child != nullptr) {
      out.push_back('(');
      out.append(Dump(n->first_child));
      out.push_back(')');
    }
  }
  return out;
}

struct TreeCase {
  const char* name;
  const char* text;
  const char* tree;
};

class ReplyReaderTree : public ::testing::TestWithParam<TreeCase> {};

TEST_P(ReplyReaderTree, BuildsTheExpectedNodes) {
  ReplyReader reader;
  ASSERT_TRUE(reader.Parse(GetParam().text));
  EXPECT_EQ(Dump(reader.First()), GetParam().tree);
}

// The digit after the slash is the node type: 0 to 5 for members (string, number, array, object,
// bool, other word) and 6 to 11 for array elements in the same order. In {"n":0.5} the zero and
// the point are passed over and the number starts at 5, giving 5#5; a lone 0 leaves the member as
// an empty string, n/0=. A quote after a backslash does not close a string, even if that backslash
// follows another one, so the value in BackslashBeforeClosingQuoteRunsOn runs on to the quote that
// opens "b".
INSTANTIATE_TEST_SUITE_P(
    Examples, ReplyReaderTree,
    ::testing::Values(
        TreeCase{"UpdateReply", R"({"new_version":"1.1.0.5","download_link":"https://h/WQX.exe"})",
                 "new_version/0=1.1.0.5,download_link/0=https://h/WQX.exe"},
        TreeCase{"NestedObject", R"({"a":{"b":"c"}})", "a/3(b/0=c)"},
        TreeCase{"NegativeNumber", R"({"n":-12})", "n/1=-12#-12"},
        TreeCase{"ZeroDoesNotStartANumber", R"({"n":0.5})", "n/1=5#5"},
        TreeCase{"LoneZeroLeavesNoValue", R"({"n":0})", "n/0="},
        TreeCase{"BareWords", R"({"t":true,"u":null})", "t/4=true,u/5=null"},
        TreeCase{"EscapedQuoteKeepsBackslash", "{\"s\":\"a\\\"b\"}", "s/0=a\\\"b"},
        TreeCase{"BackslashBeforeClosingQuoteRunsOn", "{\"a\":\"x\\\\\",\"b\":\"y\"}", "a/0=x\\\\\","},
        TreeCase{"ArrayOfEveryElementKind", R"({"l":["x",1,[2],{"k":"v"},true,nil]})",
                 "l/2(x/6=x,/7=1#1,/8(/7=2#2),/9(k/0=v),/10=true,/11=nil)"},
        TreeCase{"MemberAfterNestedObjectIsTopLevel", R"({"a":{"b":1},"c":"d"})",
                 "a/3(b/1=1#1),c/0=d"},
        TreeCase{"ValueBeforeAnyNameIsSkipped", R"({:"x","a":"b"})", "a/0=b"},
        TreeCase{"UnterminatedValue", R"({"a":"bc)", "a/0=bc"},
        TreeCase{"UnterminatedName", R"({"ab)", "ab/0="},
        TreeCase{"BlanksInsideNumberDropped", "{\"n\": 1 2\t,\"m\":3}", "n/1=12#12,m/1=3#3"},
        TreeCase{"FractionKeepsDigitsReadsInteger", R"({"v":1.25})", "v/1=1.25#1"},
        TreeCase{"QuotedStopInsideWordKept", R"({"w":ab"c,d"e})", "w/5=ab\"c,d\"e"},
        TreeCase{"SingleQuotesToggleToo", R"({"w":x'],'y})", "w/5=x'],'y"},
        TreeCase{"NumberSaturatesHigh", R"({"n":99999999999})", "n/1=99999999999#2147483647"},
        TreeCase{"NumberSaturatesLow", R"({"n":-99999999999})", "n/1=-99999999999#-2147483648"},
        TreeCase{"MostNegativeNumber", R"({"n":-2147483648})", "n/1=-2147483648#-2147483648"},
        TreeCase{"TextAfterClosingBraceStillRead", R"({"a":"1"}{"b":"2"})", "a/0=1,b/0=2"},
        TreeCase{"JunkAfterStringValueSkipped", R"({"a":"x" junk,"b":"y"})", "a/0=x,b/0=y"},
        TreeCase{"ContainerWithoutMemberSkipped", "{[[{1", ""},
        TreeCase{"OpenArrayMember", R"({"a":[)", "a/2"},
        TreeCase{"NestedArraysClimbBack", R"({"a":[[["x"]],"y"],"b":2})",
                 "a/2(/8(/8(x/6=x)),y/6=y),b/1=2#2"}),
    [](const ::testing::TestParamInfo<TreeCase>& info) { return std::string(info.param.name); });

TEST(ReplyReader, RefusesTextsThatDoNotBeginWithABrace) {
  // The brace must be the very first character: even a leading blank or newline is refused, and
  // the reader is then left with no tree.
  const char* refused[] = {nullptr, "", " {\"a\":\"b\"}", "ok", "[1]", "\n{}"};
  for (const char* text : refused) {
    ReplyReader reader;
    EXPECT_FALSE(reader.Parse(text)) << (text ? text : "(null)");
    EXPECT_EQ(reader.First(), nullptr);
  }
}

TEST(ReplyReader, FindSearchesTopLevelKeysExactly) {
  ReplyReader reader;
  // "ab" stands before "a" so that a match by prefix would return "1" and fail; "inner" exists
  // only one level down, where Find does not look.
  ASSERT_TRUE(reader.Parse(R"({"ab":"1","a":"2","o":{"inner":"3"},"a":"4"})"));
  const ReplyNode* a = reader.Find("a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->value, "2");  // the first of two equal keys
  ASSERT_NE(reader.Find("ab"), nullptr);
  EXPECT_EQ(reader.Find("ab")->value, "1");
  EXPECT_EQ(reader.Find("inner"), nullptr);
  EXPECT_EQ(reader.Find("A"), nullptr);
  EXPECT_EQ(reader.Find("abc"), nullptr);
  EXPECT_EQ(reader.Find(""), nullptr);
  EXPECT_EQ(reader.Find(nullptr), nullptr);
}

TEST(ReplyReader, ChildrenPointBackToTheirContainer) {
  ReplyReader reader;
  // Top-level nodes have a null parent. Both elements of the array are checked, because a later
  // sibling must point to the container and not to the element before it.
  ASSERT_TRUE(reader.Parse(R"({"a":{"b":[1,{"c":"d"}]}})"));
  const ReplyNode* a = reader.Find("a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->parent, nullptr);
  const ReplyNode* b = a->first_child;
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->parent, a);
  const ReplyNode* one = b->first_child;
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->parent, b);
  ASSERT_NE(one->next, nullptr);
  EXPECT_EQ(one->next->parent, b);
  ASSERT_NE(one->next->first_child, nullptr);
  EXPECT_EQ(one->next->first_child->parent, one->next);
}

TEST(ReplyReader, SecondParseReplacesTheFirstTree) {
  ReplyReader reader;
  ASSERT_TRUE(reader.Parse(R"({"a":"1"})"));
  ASSERT_TRUE(reader.Parse(R"({"b":"2"})"));
  EXPECT_EQ(reader.Find("a"), nullptr);
  EXPECT_EQ(Dump(reader.First()), "b/0=2");
  // A refused text also drops the tree of the parse before it, so old members cannot be taken for
  // the new reply.
  EXPECT_FALSE(reader.Parse("ok"));
  EXPECT_EQ(reader.First(), nullptr);
}

TEST(ReplyReader, ReadNumberTakesSignAndLeadingDigits) {
  // A sign counts only at the front, so "1-2" reads as 1, and values out of range stop at the
  // nearest limit. The lowest value is written as a subtraction because 2147483648 does not fit an
  // int.
  const std::pair<const char*, int32_t> cases[] = {
      {"", 0},          {"-", 0},           {"12ab", 12},         {"a12", 0},
      {"-7", -7},       {"2147483647", 2147483647}, {"2147483648", 2147483647},
      {"-2147483649", -2147483647 - 1}, {"000123", 123}, {"1-2", 1},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(ReadReplyNumber(text), expected) << text;
}

// Deep nesting and long arrays must neither exhaust the stack nor take
// quadratic time.
TEST(ReplyReader, DeepAndWideTextsStaySound) {
  std::string deep = "{\"a\":" + std::string(200000, '[') + "1";
  ReplyReader reader;
  ASSERT_TRUE(reader.Parse(deep.c_str()));
  const ReplyNode* n = reader.Find("a");
  int depth = 0;
  // Walked by hand, since Dump would recurse once per level and need 200000 stack frames.
  while (n != nullptr && n->first_child != nullptr) {
    n = n->first_child;
    ++depth;
  }
  EXPECT_EQ(depth, 200000);  // 199999 element arrays, then the number
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->type, kElementNumber);

  std::string wide = "{\"w\":[";
  // Each round leaves a comma behind, the last one directly before the bracket; the count below
  // shows that it adds no empty element.
  for (int i = 0; i < 100000; ++i) wide += "1,";
  wide += "]}";
  ASSERT_TRUE(reader.Parse(wide.c_str()));
  int count = 0;
  for (const ReplyNode* e = reader.Find("w")->first_child; e != nullptr; e = e->next) ++count;
  EXPECT_EQ(count, 100000);
}

// Random texts: the reader must accept them all and build a sound tree
// (each child's parent is its container, every type one of the twelve).
TEST(ReplyReader, RandomTextsGiveSoundTrees) {
  const std::string alphabet = "{}[]\":,-0123456789 \t\r\n\\'truefalsnxyz.";
  // A fixed seed with plain remainders gives the same texts on every run and with every standard
  // library, so a failure can be repeated.
  std::mt19937 rng(20261219);
  for (int round = 0; round < 3000; ++round) {
    std::string text = "{";
    const int length = static_cast<int>(rng() % 200);
    for (int i = 0; i < length; ++i) {
      if (rng() % 8 == 0) {
        // Gives 1 to 255. Zero is left out because it would end the C string early.
        text.push_back(static_cast<char>(1 + rng() % 255));
      } else {
        text.push_back(alphabet[rng() % alphabet.size()]);
      }
    }
    ReplyReader reader;
    ASSERT_TRUE(reader.Parse(text.c_str())) << text;
    std::vector<std::pair<const ReplyNode*, const ReplyNode*>> todo;  // (node, expected parent)
    for (const ReplyNode* n = reader.First(); n != nullptr; n = n->next) todo.emplace_back(n, nullptr);
    size_t visited = 0;
    // An explicit stack replaces recursion. The texts have at most 200 characters, so 10000 visits
    // can only mean that nodes are reached again and again.
    while (!todo.empty()) {
      auto [n, parent] = todo.back();
      todo.pop_back();
      ++visited;
      ASSERT_LT(visited, 10000u) << "cycle in tree of " << text;
      // Top-level nodes were queued with a null parent, and for them the check is left out.
      if (parent != nullptr) {
        ASSERT_EQ(n->parent, parent) << text;
      }
      ASSERT_GE(n->type, 0) << text;
      ASSERT_LE(n->type, 11) << text;
      for (const ReplyNode* c = n->first_child; c != nullptr; c = c->next) todo.emplace_back(c, n);
    }
  }
}

}  // namespace
}  // namespace vellum::online
