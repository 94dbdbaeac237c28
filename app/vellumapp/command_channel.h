// Commands from other programs. The running instance listens on a Unix socket
// in the user's private runtime directory; a client writes one decimal command
// id and a newline and reads "ok" or "refused". A client that writes
// "last-text" and a newline reads "ok", a newline and the bytes of the last
// text read (unconverted, as GetDecodeString hands them out), or "none". Only processes of the same user
// are served: the peer's user id is read from the kernel (SO_PEERCRED), so the
// directory's permissions are not the only guard.
#pragma once

#include <QObject>
#include <functional>
#include <map>
#include <memory>
#include <string>

class QSocketNotifier;
class QTimer;

namespace vellumapp {

// The command ids another program may send.
bool IsRemoteCommand(int id);

// Parses one request line ("32777", optional trailing newline); -1 when it is
// not a decimal command id.
int ParseCommandLine(const std::string& line);

// Requests are read without blocking: each connection is watched by the event
// loop and has kRequestDeadlineMs in all to send its line, so a client that
// sends slowly (or not at all) holds neither the user-interface thread nor
// the other clients.
class CommandServer : public QObject {
  Q_OBJECT
 public:
  static constexpr int kRequestDeadlineMs = 1000;
  // Connections being read at the same time; more are refused at once.
  static constexpr size_t kMaxPendingClients = 16;

  // `handler` runs on the thread that owns the server (the user-interface
  // thread) for every accepted command.
  CommandServer(std::string socket_path, std::function<void(int)> handler,
                QObject* parent = nullptr);
  ~CommandServer() override;
  CommandServer(const CommandServer&) = delete;
  CommandServer& operator=(const CommandServer&) = delete;

  // Binds and listens; a stale socket file left by an ended instance is
  // replaced (the caller holds the instance lock, so no live server owns it).
  bool Listen(std::string* error);
  void Close();
  bool listening() const { return fd_ >= 0; }
  const std::string& socket_path() const { return path_; }

  // The last text read, for "last-text" requests (empty: none yet).
  void set_text_source(std::function<std::string()> source) { text_source_ = std::move(source); }

  // Testing hook: the user id a peer must have (default: our own).
  void set_allowed_uid(unsigned uid) { allowed_uid_ = uid; }
  // How often a listening server checks that its socket file is still in
  // place; one removed (with its folder, by a cleaner or a logout) or
  // replaced is made again, so commands keep reaching the running instance.
  static constexpr int kWatchIntervalMs = 2000;
  void set_watch_interval_ms(int ms);

 private:
  struct Client;
  void CheckSocketFile();
  void OnReadable();
  void Accept(int client);
  void OnClientReadable(int client);
  // Answers the request read so far and closes the connection.
  void Finish(int client);

  std::string path_;
  std::function<void(int)> handler_;
  std::function<std::string()> text_source_;
  int fd_ = -1;
  unsigned allowed_uid_;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::map<int, std::unique_ptr<Client>> clients_;
  std::unique_ptr<QTimer> watch_;
  int watch_interval_ms_ = kWatchIntervalMs;
  unsigned long long socket_dev_ = 0, socket_ino_ = 0;  // the file we bound
};

// Sends `id` to the running instance behind `socket_path`. Returns 0 when the
// instance accepted it, 1 when it refused it, 2 when no instance answers.
int SendCommand(const std::string& socket_path, int id, std::string* message);

// Asks the running instance for the last text it read. Returns 0 with the
// bytes in *text, 1 when it has read none yet, 2 when no instance answers
// (*message says why).
int RequestLastText(const std::string& socket_path, std::string* text, std::string* message);

}  // namespace vellumapp
