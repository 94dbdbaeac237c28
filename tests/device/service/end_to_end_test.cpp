// The whole road with the real decoders: a simulated box shows a rendered QR
// symbol and GetDecodeString hands its text out once.
#include <zint.h>

#include <chrono>
#include <thread>

#include "device/decoder_wrappers.h"
#include "device/include/vellum/vellum.h"
#include "tests/device/service/service_fixture.h"
#include "tests/support/symbol_render.h"

namespace service_test {
namespace {

vellum::sim::GreyImage ToSim(const vt::GreyImage& image) {
  vellum::sim::GreyImage out;
  out.width = image.width;
  out.height = image.height;
  out.pixels = image.pixels;
  return out;
}

TEST_F(DeviceServiceTest, RenderedQrSymbolBecomesItsTextOnce) {
  ScopedDecoderModules real(DefaultDecoderModules());
  const std::string text = "VELLUM end to end 0123";
  vt::Placement placement;
  placement.modulePx = 5;
  vt::GreyImage frame = vt::RenderToFrame(vt::MustEncode(BARCODE_QRCODE, text), placement);
  {
    // The decoder itself must read this frame, or the pipeline has nothing to show.
    vt::GreyImage copy = frame;
    char* decoded = nullptr;
    int32_t length = 0;
    ASSERT_TRUE(RunQrDecoder(copy.pixels.data(), copy.width, copy.height, &decoded, &length));
    std::free(decoded);
  }
  auto box = PlugBox();
  box->ShowImages({ToSim(frame)}, 2, 2);
  setQRable(1);
  ASSERT_EQ(StartDevice(), 1);
  char buffer[128];
  int32_t length = 0;
  bool got = false;
  // Generous limits: the decoders are slow under the sanitizers.
  for (int i = 0; i < 10000 && !got; ++i) {
    length = sizeof buffer;
    got = GetDecodeString(buffer, &length) == 0;
    if (!got) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(got);
  EXPECT_EQ(std::string(buffer, length), text);
  for (int i = 0; i < 4000 && !box->ShowFinished(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(box->ShowFinished());
  // The picture was shown for two frames: at most one more copy of the same
  // text, then nothing until another symbol appears.
  length = sizeof buffer;
  int32_t r = GetDecodeString(buffer, &length);
  if (r == 0) {
    EXPECT_EQ(std::string(buffer, length), text);
    length = sizeof buffer;
    r = GetDecodeString(buffer, &length);
  }
  EXPECT_EQ(r, -1);
}

}  // namespace
}  // namespace service_test
