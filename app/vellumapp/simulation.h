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

  // Shows the pictures one after the other, each once the application is
  // idle again (the previous text typed and its pause over, which is when
  // the decoders are back on), and runs `done` once the last one has been
  // seen. `idle` tells whether the scanner window has nothing queued;
  // `texts` counts the texts received so far. Both run on this thread.
  void Run(std::function<bool()> idle, std::function<int()> texts, std::function<void()> done);
  bool finished_showing() const;
  int images() const { return static_cast<int>(options_.images.size()); }
  // Pictures that produced no text.
  int silent_images() const { return silent_; }

 private:
  void ShowNext();

  SimulationOptions options_;
  std::shared_ptr<vellum::sim::SimScanBox> box_;
  bool begun_ = false;
  bool all_shown_ = false;
  int next_ = 0;
  bool showing_ = false;
  bool holding_ = false;
  int texts_before_ = 0;
  int silent_ = 0;
};

}  // namespace vellumapp
