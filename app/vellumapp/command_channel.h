// Commands from other programs. The running instance listens on a Unix socket
// in the user's private runtime directory; a client writes one decimal command
// id and a newline and reads "ok" or "refused". Only processes of the same user
// are served: the peer's user id is read from the kernel (SO_PEERCRED), so the
// directory's permissions are not the only guard.
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <string>

class QSocketNotifier;

namespace vellumapp {

// The command ids another program may send.
bool IsRemoteCommand(int id);

// Parses one request line ("32777", optional trailing newline); -1 when it is
// not a decimal command id.
int ParseCommandLine(const std::string& line);

class CommandServer : public QObject {
  Q_OBJECT
 public:
  // `handler` runs on the thread that owns the server (the user-interface
  // thread) for every accepted command.
  CommandServer(std::string socket_path, std::function<void(int)> handler,
                QObject* parent = nullptr);
  ~CommandServer() override;

  // Binds and listens; a stale socket file left by an ended instance is
  // replaced (the caller holds the instance lock, so no live server owns it).
  bool Listen(std::string* error);
  void Close();
  bool listening() const { return fd_ >= 0; }
  const std::string& socket_path() const { return path_; }

  // Testing hook: the user id a peer must have (default: our own).
  void set_allowed_uid(unsigned uid) { allowed_uid_ = uid; }

 private:
  void OnReadable();
  void Serve(int client);

  std::string path_;
  std::function<void(int)> handler_;
  int fd_ = -1;
  unsigned allowed_uid_;
  std::unique_ptr<QSocketNotifier> notifier_;
};

// Sends `id` to the running instance behind `socket_path`. Returns 0 when the
// instance accepted it, 1 when it refused it, 2 when no instance answers.
int SendCommand(const std::string& socket_path, int id, std::string* message);

}  // namespace vellumapp
