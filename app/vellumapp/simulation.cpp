#include "app/vellumapp/simulation.h"

#include <QTimer>
#include <vector>

#include "platform/backend.h"
#include "platform/sim/capture_backend_sim.h"
#include "platform/sim/capture_frames.h"
#include "platform/sim/scan_box.h"

namespace vellumapp {

namespace {
// Quiet time after the last picture before the run ends: the last frame's
// decode, beep and typing must have been seen.
constexpr int kQuietMs = 1200;
constexpr int kPollMs = 100;
}  // namespace

SimulationRun::SimulationRun(SimulationOptions options, QObject* parent)
    : QObject(parent), options_(std::move(options)) {}

SimulationRun::~SimulationRun() {
  if (box_) vellum::sim::SimCaptureBackend::Instance().Unplug(box_);
}

bool SimulationRun::Prepare(QString* error) {
  box_ = std::make_shared<vellum::sim::SimScanBox>();
  // Read every file now so a bad one is reported before the start.
  for (const QString& p : options_.images) {
    vellum::sim::GreyImage img;
    if (!vellum::sim::LoadGreyImage(p.toStdString(), &img)) {
      *error = "cannot read image " + p;
      return false;
    }
  }
  SelectPlatformBackend(PlatformBackend::Sim);
  vellum::sim::SimCaptureBackend::Instance().Plug(box_);
  return true;
}

void SimulationRun::Begin() {
  if (!box_ || begun_) return;
  begun_ = true;
  if (options_.hold_ms > 0) {
    HoldNext();
    return;
  }
  std::vector<std::string> files;
  for (const QString& p : options_.images) files.push_back(p.toStdString());
  box_->ShowImageFiles(files, options_.frames_each < 1 ? 1 : options_.frames_each);
}

void SimulationRun::HoldNext() {
  ++held_index_;
  if (held_index_ >= options_.images.size()) {
    box_->ClearImage();
    holding_done_ = true;
    return;
  }
  vellum::sim::GreyImage img;
  vellum::sim::LoadGreyImage(options_.images[held_index_].toStdString(), &img);
  box_->HoldImage(std::move(img));
  QTimer::singleShot(options_.hold_ms, this, [this] {
    box_->ClearImage();
    // A short empty pause between two held pictures.
    QTimer::singleShot(300, this, [this] { HoldNext(); });
  });
}

bool SimulationRun::finished_showing() const {
  if (!box_ || !begun_) return false;
  if (options_.hold_ms > 0) return holding_done_;
  return box_->ShowFinished();
}

void SimulationRun::WatchForEnd(std::function<bool()> idle, std::function<void()> done) {
  auto* timer = new QTimer(this);
  auto quiet = std::make_shared<int>(0);
  connect(timer, &QTimer::timeout, this, [this, timer, quiet, idle, done] {
    if (!finished_showing() || !idle()) {
      *quiet = 0;
      return;
    }
    *quiet += kPollMs;
    if (*quiet >= kQuietMs) {
      timer->stop();
      done();
    }
  });
  timer->start(kPollMs);
}

}  // namespace vellumapp
