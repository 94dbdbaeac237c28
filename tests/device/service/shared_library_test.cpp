// libvellum.so as a host sees it: the 23 functions and the simulation hook
// resolve with dlsym, nothing of the implementation is visible, and a host
// that passes an int to a byte setter gets the low byte.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

class SharedLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Kept loaded: its process-lifetime state must stay reachable.
    handle_ = dlopen(VELLUM_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    ASSERT_NE(handle_, nullptr) << dlerror();
  }
  void TearDown() override {
    if (handle_) dlclose(handle_);
  }
  void* handle_ = nullptr;
};

TEST_F(SharedLibraryTest, ExportsTheInterfaceAndHidesTheRest) {
  const char* exported[] = {
      "GetAppHandle", "GetDevice", "StartDevice", "ReleaseDevice", "ReleaseLostDevice", "GetDecodeString",
      "SetBeepTime", "SoundLong", "setBarcodeable", "setQRable", "setHXable", "setPDF417able", "setDMable",
      "setColor", "setMirror", "SetBrightness", "SetContrast", "SetSharpness", "SetGamma",
      "SetWhiteBalance", "SetSaturation", "SetHue", "SetExposure", "VellumSimulateScanBox",
      "VellumSimulationFinished"};
  for (const char* name : exported) EXPECT_NE(dlsym(handle_, name), nullptr) << name;
  const char* hidden[] = {"_Z17BuildCaptureGraphR16CSampleGrabberCB", "_Z17FindScanBoxCamerav",
                          "GetQrDecoderModule", "DecoderMakeResult", "_Z17SharedResultSlotv"};
  for (const char* name : hidden) EXPECT_EQ(dlsym(handle_, name), nullptr) << name;
}

TEST_F(SharedLibraryTest, ByteSettersAndAFirstPollThroughTheLibrary) {
  using ByteSetter = int32_t (*)(unsigned char);
  auto setQRable = reinterpret_cast<ByteSetter>(dlsym(handle_, "setQRable"));
  ASSERT_NE(setQRable, nullptr);
  const int fromHost = 257;
  EXPECT_EQ(setQRable(static_cast<unsigned char>(fromHost)), 1);
  EXPECT_EQ(setQRable(0), 0);

  using Poll = int32_t (*)(char*, int32_t*);
  auto getDecodeString = reinterpret_cast<Poll>(dlsym(handle_, "GetDecodeString"));
  ASSERT_NE(getDecodeString, nullptr);
  char buffer[16] = "x";
  int32_t length = sizeof buffer;
  EXPECT_EQ(getDecodeString(buffer, &length), -1);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(length, 0);
}

}  // namespace
