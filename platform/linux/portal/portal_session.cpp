/*
 * Runs a keyboard session with the desktop portal over D-Bus. Begin creates the session, and the
 * answer to each request triggers the next: select devices, then start. The state stays kStarting
 * through these steps until Finish records the outcome and calls the owner back. Method calls
 * block for their replies, while the answers to requests and the Closed signal arrive in slots, so
 * the object's thread needs a running event loop. Keys are accepted only in kReady.
 */
#include "platform/linux/portal/portal_session.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace vellum::portal {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.RemoteDesktop");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");
const QString kSession = QStringLiteral("org.freedesktop.portal.Session");

// A bit in the portal's device mask, so it is tested with & and not compared.
constexpr uint kDeviceKeyboard = 1;
constexpr uint kPersistUntilRevoked = 2;

// Reads one property of the remote-desktop interface, waiting up to five seconds. An invalid
// QVariant means failure. The reply carries the value inside a D-Bus variant, which is unwrapped
// here.
QVariant PortalProperty(QDBusConnection& bus, const QString& name, QString* error) {
  QDBusMessage m = QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                  QStringLiteral("Get"));
  m << kInterface << name;
  QDBusMessage reply = bus.call(m, QDBus::Block, 5000);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
    // Some errors carry no text; the error name then stands in.
    if (error) *error = reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
    return {};
  }
  return reply.arguments().at(0).value<QDBusVariant>().variant();
}

}  // namespace

PortalSession::PortalSession(QDBusConnection bus, QString token_file, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), token_file_(std::move(token_file)) {}

// Both signals are disconnected before Close is sent. Close goes out only for a session that is
// ready or starting, and the wait for its reply is capped at two seconds.
PortalSession::~PortalSession() {
  Unsubscribe();
  if (!session_path_.isEmpty() && (state_ == State::kReady || state_ == State::kStarting)) {
    bus_.disconnect(kService, session_path_, kSession, QStringLiteral("Closed"), this, SLOT(OnClosed()));
    bus_.call(QDBusMessage::createMethodCall(kService, session_path_, kSession, QStringLiteral("Close")), QDBus::Block,
              2000);
  }
}

bool PortalSession::Available(QDBusConnection bus, QString* why) {
  if (!bus.isConnected()) {
    if (why) *why = QStringLiteral("no D-Bus session bus");
    return false;
  }
  QString error;
  QVariant v = PortalProperty(bus, QStringLiteral("version"), &error);
  if (!v.isValid()) {
    if (why) *why = QStringLiteral("the desktop portal offers no remote desktop (%1)").arg(error);
    return false;
  }
  QVariant types = PortalProperty(bus, QStringLiteral("AvailableDeviceTypes"), nullptr);
  // A portal that does not report its device types is let through; only a reported mask without
  // the keyboard bit is turned down, such as 2, since 2 & 1 is 0.
  if (types.isValid() && (types.toUInt() & kDeviceKeyboard) == 0) {
    if (why) *why = QStringLiteral("the desktop portal's remote desktop has no keyboard");
    return false;
  }
  return true;
}

// Works from kIdle and kClosed only: a second call during the start does nothing, and a refused or
// failed session is not asked for again.
void PortalSession::Begin() {
  if (state_ != State::kIdle && state_ != State::kClosed) return;
  state_ = State::kStarting;
  reason_.clear();
  session_path_.clear();
  // An unreadable version becomes 0, which leaves out the restore token options later.
  version_ = PortalProperty(bus_, QStringLiteral("version"), nullptr).toUInt();
  // The serial goes up with each request, so request paths of this object do not repeat: 4 becomes
  // 5 and gives vellum5 and vellum_session5.
  const QString token = QStringLiteral("vellum%1").arg(++serial_);
  QVariantMap options{{QStringLiteral("handle_token"), token},
                      {QStringLiteral("session_handle_token"), QStringLiteral("vellum_session%1").arg(serial_)}};
  if (!Request(Step::kCreate, QStringLiteral("CreateSession"), {options}, token))
    Finish(State::kFailed, QStringLiteral("the desktop portal did not create a session"));
}

// Sends one request and returns once the portal has acknowledged it; the actual answer comes later
// in OnResponse. On false nothing is subscribed any more and reason_ holds the D-Bus error text,
// which callers may put into their own message.
bool PortalSession::Request(Step step, const QString& method, const QList<QVariant>& args, const QString& token) {
  // The answer may come before the call returns: listen on the request
  // object's path first (the portal names it after our bus name and token).
  Unsubscribe();
  // Builds the sender part of the path from the unique bus name: ":1.42" loses its colon and
  // becomes "1_42".
  QString sender = bus_.baseService().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
  request_path_ = kPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
  bus_.connect(kService, request_path_, kRequest, QStringLiteral("Response"), this,
               SLOT(OnResponse(uint, QVariantMap)));
  // OnResponse reads this to know which request was answered.
  step_ = step;
  QDBusMessage m = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
  m.setArguments(args);
  QDBusMessage reply = bus_.call(m, QDBus::Block, 10000);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
    Unsubscribe();
    reason_ = reply.errorMessage();
    return false;
  }
  const QString actual = reply.arguments().at(0).value<QDBusObjectPath>().path();
  if (actual != request_path_) {  // an older portal with paths of its own
    Unsubscribe();
    request_path_ = actual;
    bus_.connect(kService, request_path_, kRequest, QStringLiteral("Response"), this,
                 SLOT(OnResponse(uint, QVariantMap)));
  }
  return true;
}

// Clearing the path makes a repeated call harmless and marks that no answer is awaited.
void PortalSession::Unsubscribe() {
  if (request_path_.isEmpty()) return;
  bus_.disconnect(kService, request_path_, kRequest, QStringLiteral("Response"), this,
                  SLOT(OnResponse(uint, QVariantMap)));
  request_path_.clear();
}

// Moves the start on by one step. The step is copied and the subscription dropped first, because
// Request sets both anew for the next step.
void PortalSession::OnResponse(uint response, const QVariantMap& results) {
  const Step step = step_;
  step_ = Step::kNone;
  Unsubscribe();
  // The session may have closed while the answer was on its way; a late answer must not revive it.
  if (state_ != State::kStarting) return;
  // In the portal's protocol 0 is success and 1 means the user cancelled. Cancelling is final
  // here, since Begin does not leave kRefused.
  if (response == 1) {
    Finish(State::kRefused, QStringLiteral("the permission to type was refused in the desktop's dialog"));
    return;
  }
  if (response != 0) {
    Finish(State::kFailed, QStringLiteral("the desktop portal ended the remote-desktop request (%1)").arg(response));
    return;
  }
  const QString token = QStringLiteral("vellum%1").arg(++serial_);
  if (step == Step::kCreate) {
    session_path_ = results.value(QStringLiteral("session_handle")).toString();
    if (session_path_.isEmpty()) {
      Finish(State::kFailed, QStringLiteral("the desktop portal gave no session"));
      return;
    }
    // Subscribed before the remaining steps, so a close during the permission dialog is noticed
    // too.
    bus_.connect(kService, session_path_, kSession, QStringLiteral("Closed"), this, SLOT(OnClosed()));
    QVariantMap options{{QStringLiteral("handle_token"), token}, {QStringLiteral("types"), kDeviceKeyboard}};
    // The portal interface knows persist_mode and restore_token from version 2 on.
    if (version_ >= 2) {
      options.insert(QStringLiteral("persist_mode"), kPersistUntilRevoked);
      const QString restore = ReadToken();
      if (!restore.isEmpty()) options.insert(QStringLiteral("restore_token"), restore);
    }
    if (!Request(Step::kSelect, QStringLiteral("SelectDevices"),
                 {QVariant::fromValue(QDBusObjectPath(session_path_)), options}, token))
      Finish(State::kFailed, QStringLiteral("the desktop portal refused the keyboard: %1").arg(reason_));
  } else if (step == Step::kSelect) {
    QVariantMap options{{QStringLiteral("handle_token"), token}};
    if (!Request(Step::kStart, QStringLiteral("Start"),
                 {QVariant::fromValue(QDBusObjectPath(session_path_)), QString(), options}, token))
      Finish(State::kFailed, QStringLiteral("the desktop portal did not start the session: %1").arg(reason_));
  } else if (step == Step::kStart) {
    // A missing entry reads as 0 and so counts as no keyboard granted.
    if ((results.value(QStringLiteral("devices")).toUInt() & kDeviceKeyboard) == 0) {
      Finish(State::kRefused, QStringLiteral("the desktop granted no keyboard"));
      return;
    }
    // Tokens are good for one start: keep the new one for the next.
    const QString restore = results.value(QStringLiteral("restore_token")).toString();
    // Saved before Finish, whose callback may type the waiting lines and block on each stroke.
    if (!restore.isEmpty()) WriteToken(restore);
    Finish(State::kReady, QString());
  }
}

void PortalSession::OnClosed() {
  // In other states a late signal would overwrite the outcome already reported.
  if (state_ == State::kReady || state_ == State::kStarting)
    Finish(State::kClosed, QStringLiteral("the desktop closed the remote-desktop session"));
}

// Sends one press or release and waits for the reply. A false return can come with a state change,
// and the owner's callback has then already run.
bool PortalSession::NotifyKeysym(uint32_t keysym, bool pressed) {
  if (state_ != State::kReady) return false;
  QDBusMessage m = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("NotifyKeyboardKeysym"));
  m << QVariant::fromValue(QDBusObjectPath(session_path_)) << QVariantMap() << static_cast<int>(keysym)
    << static_cast<uint>(pressed ? 1 : 0);
  // Waiting for each answer keeps the strokes in order and paces them to
  // what the desktop takes.
  QDBusMessage reply = bus_.call(m, QDBus::Block, 5000);
  if (reply.type() == QDBusMessage::ReplyMessage) return true;
  // Any error reply, a timeout included, is taken as the end of the session, so the next line can
  // begin a new one.
  Finish(State::kClosed,
         QStringLiteral("the desktop closed the remote-desktop session (%1)").arg(reply.errorMessage()));
  return false;
}

void PortalSession::Finish(State state, const QString& reason) {
  // A ready session keeps its Closed subscription, as that signal is how a later close is learned.
  if (state != State::kReady && state != State::kStarting && !session_path_.isEmpty())
    bus_.disconnect(kService, session_path_, kSession, QStringLiteral("Closed"), this, SLOT(OnClosed()));
  state_ = state;
  reason_ = reason;
  // Called last, with state and reason already set, because the callback reads both and may send
  // keys, which can lead back into Finish.
  if (on_state_changed) on_state_changed();
}

// An empty path or an unreadable file gives an empty string, and the session then starts without a
// restore token.
QString PortalSession::ReadToken() const {
  QFile f(token_file_);
  if (token_file_.isEmpty() || !f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll()).trimmed();
}

// Failures are not reported; typing in the current session does not depend on the file.
void PortalSession::WriteToken(const QString& token) const {
  if (token_file_.isEmpty()) return;
  QDir().mkpath(QFileInfo(token_file_).absolutePath());
  // QSaveFile replaces the old file only on commit, so an interrupted write leaves the previous
  // token whole.
  QSaveFile f(token_file_);
  if (!f.open(QIODevice::WriteOnly)) return;
  // Access is narrowed to the owner before the token is written.
  f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  f.write(token.toUtf8());
  f.commit();
}

}  // namespace vellum::portal
