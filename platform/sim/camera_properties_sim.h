// Recording camera properties for the simulated cameras: every Set is kept in
// order, and a property can be made to refuse values outside a range.
#pragma once

#include <map>
#include <mutex>
#include <vector>

#include "platform/camera_properties.h"

namespace vellum::sim {

struct PropertySet {
  enum class Interface { VideoProcAmp, CameraControl };
  Interface iface;
  LONG property;
  LONG value;
  LONG flags;
  bool operator==(const PropertySet&) const = default;
};

// Shared log of the sets of both interfaces of one camera.
class CameraPropertyLog {
 public:
  void Record(const PropertySet& set);
  std::vector<PropertySet> Sets() const;
  void Clear();
  // Values outside [min, max] of this property are refused with E_INVALIDARG
  // (and not recorded).
  void SetRange(PropertySet::Interface iface, LONG property, LONG min, LONG max);
  bool Accepts(PropertySet::Interface iface, LONG property, LONG value) const;

 private:
  mutable std::mutex mutex_;
  std::vector<PropertySet> sets_;
  std::map<std::pair<int, LONG>, std::pair<LONG, LONG>> ranges_;
};

class SimVideoProcAmp final : public IAMVideoProcAmp {
 public:
  explicit SimVideoProcAmp(CameraPropertyLog* log) : log_(log) {}
  HRESULT Set(LONG property, LONG value, LONG flags) override;

 private:
  CameraPropertyLog* log_;
};

class SimCameraControl final : public IAMCameraControl {
 public:
  explicit SimCameraControl(CameraPropertyLog* log) : log_(log) {}
  HRESULT Set(LONG property, LONG value, LONG flags) override;

 private:
  CameraPropertyLog* log_;
};

}  // namespace vellum::sim
