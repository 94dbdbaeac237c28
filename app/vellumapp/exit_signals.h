// SIGTERM, SIGINT and SIGHUP (logout, kill, Ctrl+C) end the application the
// normal way: the signal is handed to the event loop, which runs the exit
// command, so the device is released and the temporary key bindings are
// given back as on "退出".
#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace vellumapp {

class ExitSignals : public QObject {
  Q_OBJECT
 public:
  // `on_signal` runs on this object's thread for each signal received.
  explicit ExitSignals(std::function<void(int signal)> on_signal, QObject* parent = nullptr);
  ~ExitSignals() override;
  bool installed() const { return notifier_ != nullptr; }

 private:
  std::function<void(int)> on_signal_;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace vellumapp
