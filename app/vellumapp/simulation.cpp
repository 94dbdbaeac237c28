#include "app/vellumapp/simulation.h"

#include <QTimer>
#include <vector>

#include "platform/backend.h"
#include "platform/sim/capture_backend_sim.h"
#include "platform/sim/capture_frames.h"
#include "platform/sim/scan_box.h"

namespace vellumapp {

namespace {
// Quiet time after a picture has gone before the next one is shown: the last
// frame's decode and beep must have ended and its text been posted.
constexpr int kQuietMs = 800;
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

void SimulationRun::ShowNext() {
  const QString& path = options_.images[next_++];
  showing_ = true;
  if (options_.hold_ms > 0) {
    vellum::sim::GreyImage img;
    vellum::sim::LoadGreyImage(path.toStdString(), &img);
    holding_ = true;
    box_->HoldImage(std::move(img));
    QTimer::singleShot(options_.hold_ms, this, [this] {
      box_->ClearImage();
      holding_ = false;
    });
  } else {
    box_->ShowImageFiles({path.toStdString()}, options_.frames_each < 1 ? 1 : options_.frames_each);
  }
}

bool SimulationRun::finished_showing() const {
  if (!box_ || !begun_) return false;
  return all_shown_;
}

void SimulationRun::Run(std::function<bool()> idle, std::function<int()> texts, std::function<void()> done) {
  if (!box_ || begun_) return;
  begun_ = true;
  auto* timer = new QTimer(this);
  auto quiet = std::make_shared<int>(0);
  connect(timer, &QTimer::timeout, this, [this, timer, quiet, idle, texts, done] {
    // This timer cannot fire while a text is being typed (the typing and its
    // pause block this thread), so here the decoders are on again.
    const bool picture_gone = !holding_ && box_->ShowFinished();
    if (showing_ && !picture_gone) {
      *quiet = 0;
      return;
    }
    if (!idle()) {
      *quiet = 0;
      return;
    }
    *quiet += kPollMs;
    // The last frame's decode and beep may still be under way.
    if (showing_ && *quiet < kQuietMs) return;
    if (showing_) {
      showing_ = false;
      if (texts() == texts_before_) ++silent_;
    }
    if (next_ < options_.images.size()) {
      texts_before_ = texts();
      *quiet = 0;
      ShowNext();
      return;
    }
    all_shown_ = true;
    timer->stop();
    done();
  });
  timer->start(kPollMs);
}

}  // namespace vellumapp
