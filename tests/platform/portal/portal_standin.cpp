// A stand-in for the desktop portal's remote-desktop interface on a private
// session bus ($DBUS_SESSION_BUS_ADDRESS). It answers CreateSession,
// SelectDevices and Start through Request objects' Response signals, as the
// portal does, and writes one line per call to stdout:
//   READY
//   CREATE
//   SELECT types=<u> persist=<u> restore=<token or ->
//   START dialog|restored|refused     (restored: a token it issued before came back)
//   KEYSYM <hex> <state>
//   CLOSE                             (the client closed its session)
//   CLOSED                            (the stand-in closed it, as a desktop does)
// Options: --refuse (the user refuses in the dialog), --close-after N (the
// desktop closes the session after N key presses).
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QSet>
#include <cstdio>

namespace {

// Plays the portal's side of a remote-desktop session and reports each step on stdout for the test
// that started it. A single virtual object receives the calls for the portal path and for the
// session paths below it, and handleMessage sorts them by interface and member. The session calls
// are answered in two parts by Answer: a reply naming a request object, then that request's
// Response signal. Open sessions, issued tokens and the press count live as long as the process,
// so a later session can present a token from an earlier one.
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");

// Stdout is a pipe here and would be buffered in blocks, so without the flush the test would wait
// for lines that are still held back.
void Out(const QString& line) {
  std::printf("%s\n", qPrintable(line));
  std::fflush(stdout);
}

class StandIn : public QDBusVirtualObject {
 public:
  bool refuse = false;
  int close_after = -1;

  QString introspect(const QString&) const override { return {}; }

  // Returning false leaves a message unhandled, so Qt answers it with an error. Arguments are
  // taken with value(), which gives an empty variant for a missing one instead of failing.
  bool handleMessage(const QDBusMessage& m, const QDBusConnection& c) override {
    QDBusConnection bus(c);
    const QString member = m.member();
    const QList<QVariant> a = m.arguments();
    if (m.interface() == QLatin1String("org.freedesktop.DBus.Properties") && member == QLatin1String("Get")) {
      const QString name = a.value(1).toString();
      // Device types are a bit mask: 7 = 1 + 2 + 4 offers keyboard, pointer and touchscreen.
      QVariant v = name == QLatin1String("version")                ? QVariant(uint{2})
                   : name == QLatin1String("AvailableDeviceTypes") ? QVariant(uint{7})
                                                                   : QVariant();
      if (!v.isValid()) return bus.send(m.createErrorReply(QDBusError::UnknownProperty, name));
      return bus.send(m.createReply(QVariant::fromValue(QDBusVariant(v))));
    }
    if (m.interface() == QLatin1String("org.freedesktop.portal.Session") && member == QLatin1String("Close")) {
      Out("CLOSE");
      open_.remove(m.path());
      return bus.send(m.createReply());
    }
    if (m.interface() != QLatin1String("org.freedesktop.portal.RemoteDesktop")) return false;
    // Turns the caller's unique bus name into a path element, as the portal does: ":1.42" becomes
    // "1_42".
    const QString sender = m.service().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
    if (member == QLatin1String("CreateSession")) {
      const QVariantMap o = qdbus_cast<QVariantMap>(a.value(0));
      const QString session = QStringLiteral("/org/freedesktop/portal/desktop/session/%1/%2")
                                  .arg(sender, o.value(QStringLiteral("session_handle_token")).toString());
      Out("CREATE");
      open_.insert(session);
      return Answer(bus, m, sender, o, 0, {{QStringLiteral("session_handle"), session}});
    }
    if (member == QLatin1String("SelectDevices")) {
      const QVariantMap o = qdbus_cast<QVariantMap>(a.value(1));
      // The token arrives with SelectDevices but is judged in Start, so it is kept in between. A
      // call without one stores an empty string, which clears an earlier offer.
      offered_ = o.value(QStringLiteral("restore_token")).toString();
      Out(QStringLiteral("SELECT types=%1 persist=%2 restore=%3")
              .arg(o.value(QStringLiteral("types")).toUInt())
              .arg(o.value(QStringLiteral("persist_mode")).toUInt())
              .arg(offered_.isEmpty() ? QStringLiteral("-") : offered_));
      return Answer(bus, m, sender, o, 0, {});
    }
    if (member == QLatin1String("Start")) {
      const QVariantMap o = qdbus_cast<QVariantMap>(a.value(2));
      if (refuse) {
        Out("START refused");
        return Answer(bus, m, sender, o, 1, {});
      }
      // The check has to come before the removal below. Offering token-1 prints "restored", uses
      // it up and issues token-2; an unknown or used token leads to the dialog.
      Out(issued_.contains(offered_) ? "START restored" : "START dialog");
      issued_.remove(offered_);  // a token is good for one start
      const QString token = QStringLiteral("token-%1").arg(++tokens_);
      issued_.insert(token);
      return Answer(bus, m, sender, o, 0,
                    {{QStringLiteral("devices"), uint{1}}, {QStringLiteral("restore_token"), token}});
    }
    if (member == QLatin1String("NotifyKeyboardKeysym")) {
      const QString session = qdbus_cast<QDBusObjectPath>(a.value(0)).path();
      // Keys for a session closed by either side get an error and no KEYSYM line, so the output
      // shows only keys that were accepted.
      if (!open_.contains(session))
        return bus.send(m.createErrorReply(QDBusError::AccessDenied, QStringLiteral("session is closed")));
      const uint state = a.value(3).toUInt();
      // The keysym arrives as a number and is printed in lower-case hex without padding: Enter,
      // 65293, becomes ff0d.
      Out(QStringLiteral("KEYSYM %1 %2").arg(a.value(2).toInt(), 0, 16).arg(state));
      bus.send(m.createReply());
      // Only presses count, and the count runs on across sessions. With a limit of 3 the third
      // press closes the session; a later session starts at 4, never equals the limit again and
      // stays open.
      if (state == 1 && close_after > 0 && ++presses_ == close_after) {
        // The session is dropped before the signal goes out, so the release of that last key is
        // already refused.
        open_.remove(session);
        bus.send(QDBusMessage::createSignal(session, QStringLiteral("org.freedesktop.portal.Session"),
                                            QStringLiteral("Closed"))
                 << QVariantMap());
        Out("CLOSED");
      }
      return true;
    }
    return bus.send(m.createErrorReply(QDBusError::UnknownMethod, member));
  }

 private:
  // The request path is built from the caller's name and its handle_token, so a client can work it
  // out beforehand and subscribe before it calls. The reply goes out first, then the Response with
  // 0 for success or 1 for a refusal.
  bool Answer(QDBusConnection& bus, const QDBusMessage& m, const QString& sender, const QVariantMap& options,
              uint response, const QVariantMap& results) {
    const QString request = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                                .arg(sender, options.value(QStringLiteral("handle_token")).toString());
    bus.send(m.createReply(QVariant::fromValue(QDBusObjectPath(request))));
    QDBusMessage signal = QDBusMessage::createSignal(request, kRequest, QStringLiteral("Response"));
    signal << response << results;
    return bus.send(signal);
  }

  QSet<QString> open_;
  QSet<QString> issued_;
  QString offered_;
  int tokens_ = 0;
  int presses_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  StandIn standin;
  const QStringList args = app.arguments();
  standin.refuse = args.contains(QStringLiteral("--refuse"));
  // indexOf gives -1 when the option is absent, and index 0 is the program itself. An option
  // without a number behind it is ignored, which leaves close_after at -1, meaning never.
  if (int i = args.indexOf(QStringLiteral("--close-after")); i > 0 && i + 1 < args.size())
    standin.close_after = args[i + 1].toInt();
  QDBusConnection bus = QDBusConnection::sessionBus();
  // The object is registered before the name, so a client that sees the name on the bus also finds
  // the object behind it. SubPath extends it to the session paths.
  if (!bus.registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop"), &standin,
                                 QDBusConnection::SubPath) ||
      !bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"))) {
    std::fprintf(stderr, "portal_standin: cannot register on the bus\n");
    return 2;
  }
  Out("READY");
  return app.exec();
}
