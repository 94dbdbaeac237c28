/*
 * Types lines of text as key presses and releases through a portal session. A line is sent at once
 * when the session is ready and queued while it starts; the session's state callback then sends
 * the queue, or drops it on refusal or failure. A closed session leaves the queue in place for the
 * next one. The callback can run inside Begin or Send, so the state is read again after either.
 */
#include "platform/linux/portal/portal_keyboard.h"

#include "platform/linux/x11/vk_keysym.h"

namespace vellum::portal {

namespace {
constexpr uint32_t kReturnKeysym = 0xFF0D;
}

std::unique_ptr<PortalKeyboardBackend> PortalKeyboardBackend::Open(QDBusConnection bus, const QString& token_file,
                                                                   std::string* error) {
  QString why;
  if (!PortalSession::Available(bus, &why)) {
    if (error) *error = why.toStdString();
    return nullptr;
  }
  std::unique_ptr<PortalKeyboardBackend> b(
      new PortalKeyboardBackend(std::make_unique<PortalSession>(std::move(bus), token_file)));
  // The constructor has already set the callback, so a failure inside Begin is reported.
  b->session_->Begin();
  return b;
}

PortalKeyboardBackend::PortalKeyboardBackend(std::unique_ptr<PortalSession> session) : session_(std::move(session)) {
  session_->on_state_changed = [this] { OnStateChanged(); };
}

// The callback captures this, so it is detached before the members go.
PortalKeyboardBackend::~PortalKeyboardBackend() { session_->on_state_changed = nullptr; }

void PortalKeyboardBackend::OnStateChanged() {
  switch (session_->state()) {
    case PortalSession::State::kReady:
      ClearProblem();
      // Send can find the session closed; the state check then leaves the remaining lines queued.
      while (!waiting_.empty() && session_->state() == PortalSession::State::kReady) {
        Line line = std::move(waiting_.front());
        waiting_.pop_front();
        Send(line);
      }
      break;
    case PortalSession::State::kRefused:
    case PortalSession::State::kFailed:
      if (!waiting_.empty())
        ReportProblem(session_->reason().toStdString() + "; " + std::to_string(waiting_.size()) + " text(s) not typed");
      else
        ReportProblem(session_->reason().toStdString());
      waiting_.clear();
      break;
    case PortalSession::State::kClosed:
      ReportProblem(session_->reason().toStdString() + "; the next text asks the desktop again");
      break;
    default:
      break;
  }
}

// Stops at the first stroke the session does not accept, so part of a line may already be typed.
bool PortalKeyboardBackend::Send(const Line& line) {
  for (char32_t c : line.text) {
    const auto keysym = static_cast<uint32_t>(x11::KeysymOfCharacter(c));
    if (keysym == 0) continue;  // control codes have no keysym
    if (!session_->NotifyKeysym(keysym, true) || !session_->NotifyKeysym(keysym, false)) return false;
  }
  if (line.enter && (!session_->NotifyKeysym(kReturnKeysym, true) || !session_->NotifyKeysym(kReturnKeysym, false)))
    return false;
  return true;
}

bool PortalKeyboardBackend::TypeLine(const std::u32string& text, bool enter) {
  switch (session_->state()) {
    case PortalSession::State::kReady:
      return Send({text, enter});
    case PortalSession::State::kClosed:
    case PortalSession::State::kIdle:
      session_->Begin();
      [[fallthrough]];
    case PortalSession::State::kStarting:
      // Begin may have failed before it returned; the callback has then reported why, and the line
      // is not queued.
      if (session_->state() != PortalSession::State::kStarting) return false;
      // With 16 lines waiting, the next one pushes out the oldest.
      if (waiting_.size() >= kMaxWaitingLines) waiting_.pop_front();
      waiting_.push_back({text, enter});
      return true;
    case PortalSession::State::kRefused:
    case PortalSession::State::kFailed:
      ReportProblem(session_->reason().toStdString());
      return false;
  }
  return false;
}

}  // namespace vellum::portal
