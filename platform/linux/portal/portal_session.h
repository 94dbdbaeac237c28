// One remote-desktop session of the desktop portal
// (org.freedesktop.portal.RemoteDesktop): CreateSession, SelectDevices for the
// keyboard, Start, then NotifyKeyboardKeysym for every stroke. Each of the
// first three answers later through a Request object's Response signal; Start
// is where the desktop asks the user for permission, in a dialog of its own.
// The restore token the portal returns is kept in a file and offered at the
// next start, so a desktop that remembers the permission does not ask again.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>

namespace vellum::portal {

class PortalSession : public QObject {
  Q_OBJECT
 public:
  enum class State { kIdle, kStarting, kReady, kRefused, kClosed, kFailed };

  PortalSession(QDBusConnection bus, QString token_file, QObject* parent = nullptr);
  ~PortalSession() override;

  // True when the bus has a portal with the remote-desktop interface; else
  // false with `why` set.
  static bool Available(QDBusConnection bus, QString* why);

  // Starts a session (no effect unless idle or closed); the answer comes
  // through the event loop and on_state_changed.
  void Begin();
  State state() const { return state_; }
  // Why the session is refused, closed or failed.
  const QString& reason() const { return reason_; }
  // One key press or release; false when the portal refused it (the session
  // is then closed).
  bool NotifyKeysym(uint32_t keysym, bool pressed);

  std::function<void()> on_state_changed;

 private slots:
  void OnResponse(uint response, const QVariantMap& results);
  void OnClosed();

 private:
  enum class Step { kNone, kCreate, kSelect, kStart };
  bool Request(Step step, const QString& method, const QList<QVariant>& args, const QString& token);
  void Finish(State state, const QString& reason);
  void Unsubscribe();
  QString ReadToken() const;
  void WriteToken(const QString& token) const;

  QDBusConnection bus_;
  QString token_file_;
  State state_ = State::kIdle;
  Step step_ = Step::kNone;
  QString reason_;
  QString request_path_;
  QString session_path_;
  uint version_ = 1;
  int serial_ = 0;
};

}  // namespace vellum::portal
