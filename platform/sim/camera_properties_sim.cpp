/*
 * Keeps a log of property writes that the two simulated interfaces share, and filters them by
 * configurable ranges. A Set on either interface goes through SetOn, which asks the log whether
 * the value is accepted and then records it. One mutex guards both the list and the ranges.
 */
#include "platform/sim/camera_properties_sim.h"

namespace vellum::sim {

void CameraPropertyLog::Record(const PropertySet& set) {
  std::lock_guard<std::mutex> lock(mutex_);
  sets_.push_back(set);
}

std::vector<PropertySet> CameraPropertyLog::Sets() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sets_;
}

void CameraPropertyLog::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Only the recorded sets go; ranges set earlier keep refusing values.
  sets_.clear();
}

void CameraPropertyLog::SetRange(PropertySet::Interface iface, LONG property, LONG min, LONG max) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A second call for the same property replaces its range.
  ranges_[{static_cast<int>(iface), property}] = {min, max};
}

bool CameraPropertyLog::Accepts(PropertySet::Interface iface, LONG property, LONG value) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = ranges_.find({static_cast<int>(iface), property});
  // Both bounds are inclusive, and a property without a range accepts any value. With {0, 10}, 10
  // passes and 11 is refused.
  return it == ranges_.end() || (value >= it->second.first && value <= it->second.second);
}

namespace {
HRESULT SetOn(CameraPropertyLog* log, PropertySet::Interface iface, LONG property, LONG value,
              LONG flags) {
  if (!log->Accepts(iface, property, value)) return E_INVALIDARG;
  log->Record({iface, property, value, flags});
  return S_OK;
}
}  // namespace

HRESULT SimVideoProcAmp::Set(LONG property, LONG value, LONG flags) {
  return SetOn(log_, PropertySet::Interface::VideoProcAmp, property, value, flags);
}

HRESULT SimCameraControl::Set(LONG property, LONG value, LONG flags) {
  return SetOn(log_, PropertySet::Interface::CameraControl, property, value, flags);
}

}  // namespace vellum::sim
