// Fixture of the device-service tests: the simulated backend with no cameras,
// a virtual clock (the 2 s switch-on pause costs nothing), no planted faults,
// an empty result slot and a decoder source whose QR module is a test module
// that "finds" a text whenever the frame's centre pixel is dark.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "device/decoder_wrappers.h"
#include "platform/sim/capture_backend_sim.h"
#include "platform/sim/scan_box.h"
#include "platform/sim/virtual_clock.h"

namespace service_test {

// The text the test QR module reports for a frame with a dark centre.
inline const std::string kCentreText = "VELLUM-CENTRE-42";

// Decode calls the test module has seen (all modules together).
int TestModuleCalls();
void ResetTestModuleCalls();
// Runs inside every decode of the test module before it answers (empty: none).
void SetDecodeGate(std::function<void()> gate);
// Decoder source with the test module as QR decoder and no linear or Han Xin one.
DecoderModuleSource TestModules();

// A picture that makes the test module report kCentreText.
vellum::sim::GreyImage DarkPicture();

class DeviceServiceTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Plugs a scan box in at the end of the enumeration.
  std::shared_ptr<vellum::sim::SimScanBox> PlugBox(int instance = 1);
  static vellum::sim::SimCaptureBackend& Sim() { return vellum::sim::SimCaptureBackend::Instance(); }

  VirtualClock clock_;
  std::unique_ptr<ScopedClock> scopedClock_;
  std::unique_ptr<ScopedDecoderModules> modules_;
};

}  // namespace service_test
