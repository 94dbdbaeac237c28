// `vellumapp --simulate IMAGE...`: the whole application on the simulated scan
// box. Each image is shown once (for a few frames, then blank frames) or held
// in front of the camera for a while; the run ends when every image has been
// shown and the texts it produced have been typed.
#pragma once

#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>

namespace vellum::sim {
class SimScanBox;
}

namespace vellumapp {

struct SimulationOptions {
  QStringList images;
  int frames_each = 1;    // frames per image in the show-once mode
  int hold_ms = 0;        // > 0: hold each image this long instead
};

class SimulationRun : public QObject {
  Q_OBJECT
 public:
  explicit SimulationRun(SimulationOptions options, QObject* parent = nullptr);
  ~SimulationRun() override;

  // Reads the images, switches the device service to the simulated camera
  // layer and plugs the (empty) box in. Call before the dialog starts the
  // device.
  bool Prepare(QString* error);
  // Puts the pictures in front of the camera. Call once the dialog has
  // switched the decoders on.
  void Begin();
  // Starts watching for the end; `done` runs once on this thread.
  void WatchForEnd(std::function<bool()> idle, std::function<void()> done);
  bool finished_showing() const;
  int images() const { return static_cast<int>(options_.images.size()); }

 private:
  void HoldNext();

  SimulationOptions options_;
  std::shared_ptr<vellum::sim::SimScanBox> box_;
  bool begun_ = false;
  int held_index_ = -1;
  bool holding_done_ = false;
};

}  // namespace vellumapp
