/*
 * Gives each device test a known starting state and a decoder with a predictable answer. SetUp
 * selects the simulated backend, empties shared state and installs the clock and the test module;
 * TearDown releases the device and takes these away again. While a device runs, its decodes reach
 * TestDecode, which counts the call, runs the gate if one is set, and then judges one pixel. The
 * counter and the gate are shared by the whole process, so they are reset between tests.
 */
#include "tests/device/service/service_fixture.h"

#include "decoders/framework/module_contract.h"
#include "device/device_state.h"
#include "device/include/vellum/vellum.h"
#include "platform/backend.h"
#include "platform/capture_faults.h"

#include <mutex>

namespace service_test {
namespace {

std::atomic<int> g_calls{0};
std::mutex g_gateMutex;
std::function<void()> g_gate;

const char* TestName(int32_t) { return "TEST QR"; }

int32_t TestDecode(void*, void*, ImageRecord* image, DecodeResult** result, int32_t*) {
  // Counted before the arguments are checked, so a call with a null image shows up in the count
  // too.
  g_calls.fetch_add(1);
  std::function<void()> gate;
  {
    std::lock_guard<std::mutex> lock(g_gateMutex);
    // The gate is copied under the lock and run outside it. A gate that blocks a decode therefore
    // does not block SetDecodeGate.
    gate = g_gate;
  }
  if (gate) gate();
  if (!image || !result || !image->pixels) return DECODER_NULL_POINTER;
  // Rows are stride bytes apart, so the stride and not the width selects the row. In a 640 by 480
  // image this is row 240, column 320. Values 0 to 63 count as dark, 64 and above as nothing
  // found.
  const uint8_t centre = image->pixels[(image->height / 2) * image->stride + image->width / 2];
  if (centre >= 64) return DECODER_NOT_FOUND;
  return DecoderMakeResult(reinterpret_cast<const uint8_t*>(kCentreText.data()),
                           static_cast<int32_t>(kCentreText.size()), SYMBOLOGY_CODE_QR, result);
}

const DecoderModule kTestModule = {
    DECODER_MODULE_MAGIC, SYMBOLOGY_TYPE_QR, DECODER_FORMAT_VERSION, DECODER_FORMAT_REVISION,
    SYMBOLOGY_CODE_QR, &TestName, &DecoderEntryNotSupported, &DecoderEntryNotSupported,
    &DecoderConstantCreate, &DecoderConstantDestroy, nullptr, &TestDecode, &DecoderFreeResults, nullptr};

const DecoderModule* GetTestModule() { return &kTestModule; }

}  // namespace

void SetDecodeGate(std::function<void()> gate) {
  std::lock_guard<std::mutex> lock(g_gateMutex);
  g_gate = std::move(gate);
}

int TestModuleCalls() { return g_calls.load(); }
void ResetTestModuleCalls() { g_calls.store(0); }
DecoderModuleSource TestModules() { return DecoderModuleSource{nullptr, &GetTestModule, nullptr}; }

vellum::sim::GreyImage DarkPicture() {
  vellum::sim::GreyImage image;
  image.width = 200;
  image.height = 200;
  image.pixels.assign(200 * 200, 0);
  return image;
}

void DeviceServiceTest::SetUp() {
  SelectPlatformBackend(PlatformBackend::Sim);
  Sim().UnplugAll();
  ClearCaptureFaults();
  SharedResultSlot().Clear();
  ResetTestModuleCalls();
  scopedClock_ = std::make_unique<ScopedClock>(clock_);
  modules_ = std::make_unique<ScopedDecoderModules>(TestModules());
  GetAppHandle(nullptr);
  // All five decoder flags start at 0, so a test must switch on the decoder it needs.
  for (auto f : {setBarcodeable, setQRable, setHXable, setPDF417able, setDMable}) f(0);
  SetBeepTime(200);
}

void DeviceServiceTest::TearDown() {
  // The device goes first, while the clock and the decoder modules it was started with are still
  // installed. Those two are removed last, in the reverse of their order in SetUp.
  ReleaseDevice();
  SetDecodeGate(nullptr);
  clock_.SetSleepHook(nullptr);
  GetAppHandle(nullptr);
  Sim().UnplugAll();
  ClearCaptureFaults();
  SharedResultSlot().Clear();
  modules_.reset();
  scopedClock_.reset();
}

std::shared_ptr<vellum::sim::SimScanBox> DeviceServiceTest::PlugBox(int instance) {
  auto box = std::make_shared<vellum::sim::SimScanBox>(instance);
  Sim().Plug(box);
  return box;
}

}  // namespace service_test
