// Speed of the lenient reply reader: a typical configuration reply, and texts
// as long as the HTTP client accepts (flat arrays, deep nesting, noise).
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "online/http_client.h"
#include "online/reply_reader.h"

namespace {

using vellum::online::CHttpClient;
using vellum::online::ReplyReader;

void BM_TypicalReply(benchmark::State& state) {
  const std::string text =
      R"({"code":0,"msg":"ok","new_version":"1.1.0.5","download_link":"https://updates.example/WQX.exe",)"
      R"("sha256":"9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08","notes":["a","b"]})";
  for (auto _ : state) {
    // A new reader per iteration keeps results of the previous parse out of this one; its
    // construction and destruction are timed too.
    ReplyReader reader;
    benchmark::DoNotOptimize(reader.Parse(text.c_str()));
    benchmark::DoNotOptimize(reader.Find("download_link"));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_TypicalReply);

// Each kind starts with the same five characters and leaves its object unclosed, so the reader
// meets the end of the text mid-structure.
std::string LongText(int kind) {
  const size_t n = CHttpClient::kMaxReplyBytes;
  std::string text = "{\"a\":";
  if (kind == 0) {
    // Appends 12-character chunks until n is reached, so this text can run up to 11 bytes past n.
    text += "[";
    while (text.size() < n) text += "12,\"x\",true,";
  } else if (kind == 1) {
    // Nests n - 5 arrays, none of them closed, for a length of exactly n.
    text += std::string(n - text.size(), '[');
  } else {
    // The fixed seed repeats the same noise on each run; the alphabet has no NUL, so c_str()
    // exposes the full length.
    std::mt19937 rng(1);
    const std::string alphabet = "{}[]\":,-0123456789 \\'truefalsnxyz";
    while (text.size() < n) text.push_back(alphabet[rng() % alphabet.size()]);
  }
  return text;
}

void BM_LongReply(benchmark::State& state) {
  const std::string text = LongText(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    ReplyReader reader;
    benchmark::DoNotOptimize(reader.Parse(text.c_str()));
  }
  // Uses the real length, as the flat array may be slightly longer than the limit.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.SetLabel(state.range(0) == 0 ? "flat array" : state.range(0) == 1 ? "deep nesting" : "noise");
}
BENCHMARK(BM_LongReply)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
