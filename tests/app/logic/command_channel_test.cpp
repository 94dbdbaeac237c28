/*
 * Runs a command server on a Unix domain socket against the blocking client calls that talk to it.
 * The server does its work in the Qt event loop, so a request to a live server goes out on a
 * second thread while the test thread turns the loop; on one thread the client would wait for an
 * answer that nobody produces. The client calls return 0 for success, 1 when the server refuses or
 * has nothing to give, and 2 when nobody listens at the path. Each fixture test has its own
 * temporary folder, so socket files do not collide.
 */
#include "app/vellumapp/command_channel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

namespace vellumapp {
namespace {

TEST(CommandLine, ParsesDecimalIdsOnly) {
  struct Case {
    const char* line;
    int id;
  };
  // The line end may be missing, LF or CR LF, but a space between digits spoils the whole line.
  // 1234567890 would fit a 32-bit int and is still refused, so the limit is tighter than overflow.
  const Case cases[] = {{"32777\n", 32777}, {"32775", 32775}, {"32779\r\n", 32779}, {"", -1},
                        {"\n", -1},         {"abc\n", -1},    {"-5\n", -1},         {"32 77\n", -1},
                        {"1234567890\n", -1}, {"0x8009\n", -1}};
  for (const Case& c : cases) EXPECT_EQ(ParseCommandLine(c.line), c.id) << c.line;
}

// The accepted ids are a set and not a range: 32780 and 32783 lie between accepted ones and must
// be refused.
TEST(CommandLine, OnlyTheDialogsCommandsAreRemote) {
  for (int id : {32775, 32776, 32777, 32779, 32778, 32782, 32784}) EXPECT_TRUE(IsRemoteCommand(id)) << id;
  for (int id : {0, 16, 1015, 1016, 32780, 32783, 99999}) EXPECT_FALSE(IsRemoteCommand(id)) << id;
}

class CommandServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/vellumapp-cmd-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    path_ = dir_ + "/command.sock";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Sends from another thread while this thread runs the event loop.
  int SendServed(int id, std::string* reply) {
    return Served([&] { return SendCommand(path_, id, reply); });
  }
  int RequestServed(std::string* text, std::string* message) {
    return Served([&] { return RequestLastText(path_, text, message); });
  }
  template <typename F>
  int Served(F request) {
    // Written by the client thread and read by the loop below, hence atomic. rc needs no such care
    // because it is read after the join.
    std::atomic<bool> done{false};
    int rc = -1;
    std::thread client([&] {
      rc = request();
      done = true;
    });
    QElapsedTimer t;
    t.start();
    while (!done && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The five seconds bound only the turning of the loop. The join still waits for the client,
    // whose references to the locals here must not outlive this call.
    client.join();
    QCoreApplication::processEvents();
    return rc;
  }

  std::string dir_, path_;
};

TEST_F(CommandServerTest, AcceptedCommandsReachTheHandlerInOrder) {
  std::vector<int> seen;
  CommandServer server(path_, [&](int id) { seen.push_back(id); });
  std::string error;
  ASSERT_TRUE(server.Listen(&error)) << error;
  struct stat st {};
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u) << "socket must be private";

  std::string reply;
  EXPECT_EQ(SendServed(32777, &reply), 0);
  EXPECT_EQ(reply, "ok");
  EXPECT_EQ(SendServed(32775, &reply), 0);
  // The refused id must leave no trace in seen, which is why the list below holds two entries
  // after three requests.
  EXPECT_EQ(SendServed(1016, &reply), 1);  // not a remote command
  EXPECT_NE(reply.find("unknown"), std::string::npos) << reply;
  EXPECT_EQ(seen, (std::vector<int>{32777, 32775}));
}

TEST_F(CommandServerTest, LastTextIsHandedOutByteForByte) {
  std::vector<int> seen;
  CommandServer server(path_, [&](int id) { seen.push_back(id); });
  std::string last;
  // The source reads last through a reference at each request, so assigning last is enough to
  // change the next answer.
  server.set_text_source([&] { return last; });
  ASSERT_TRUE(server.Listen(nullptr));
  std::string text = "unset", message;
  EXPECT_EQ(RequestServed(&text, &message), 1);  // nothing read yet
  // A failed request leaves the caller's text as it was.
  EXPECT_EQ(text, "unset");
  EXPECT_NE(message.find("no text"), std::string::npos) << message;
  // GB 18030 bytes, a line feed and a 2000-byte text come back unchanged.
  for (const std::string& t : {std::string("\xD6\xD0\xCE\xC4 line\nnext\r\n"), std::string(2000, 'x'),
                               std::string("ok\n")}) {
    // The third text, "ok\n", looks like the reply to an accepted command and must still come back
    // as text, line feed included.
    last = t;
    text.clear();
    EXPECT_EQ(RequestServed(&text, &message), 0) << message;
    EXPECT_EQ(text, t);
  }
  EXPECT_TRUE(seen.empty()) << "a text request is not a command";
}

TEST_F(CommandServerTest, PeersOfAnotherUserAreRefused) {
  std::vector<int> seen;
  CommandServer server(path_, [&](int id) { seen.push_back(id); });
  ASSERT_TRUE(server.Listen(nullptr));
  // The client keeps its real user id. Moving the allowed id by one makes that same id the wrong
  // one.
  server.set_allowed_uid(getuid() + 1);  // we now look like a stranger
  std::string reply;
  EXPECT_EQ(SendServed(32777, &reply), 1);
  EXPECT_NE(reply.find("other user"), std::string::npos) << reply;
  EXPECT_TRUE(seen.empty());
}

TEST_F(CommandServerTest, NoInstanceAndStaleSocket) {
  std::string reply;
  // Called without Served because no server has to answer: with no socket file the connection
  // fails at once.
  EXPECT_EQ(SendCommand(path_, 32777, &reply), 2);
  {
    CommandServer gone(path_, [](int) {});
    ASSERT_TRUE(gone.Listen(nullptr));
  }  // closed: the socket file is removed
  EXPECT_FALSE(std::filesystem::exists(path_));
  // A socket file left behind by a killed instance is replaced.
  {
    // Bound but never put into listening state. Closing the descriptor does not remove the file,
    // so a path remains that refuses connections, and the client must report 2 just as for a
    // missing file.
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof(a.sun_path), "%s", path_.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
    close(fd);
  }
  ASSERT_TRUE(std::filesystem::exists(path_));
  EXPECT_EQ(SendCommand(path_, 32777, &reply), 2);
  std::vector<int> seen;
  CommandServer next(path_, [&](int id) { seen.push_back(id); });
  ASSERT_TRUE(next.Listen(nullptr));
  EXPECT_EQ(SendServed(32779, &reply), 0);
  EXPECT_EQ(seen, std::vector<int>{32779});
}

// A same-user client that sends one byte every 450 ms: its request has one
// deadline in all, the event loop keeps running, and another client is
// answered at once.
TEST_F(CommandServerTest, SlowClientHoldsNeitherTheLoopNorOtherClients) {
  std::vector<int> seen;
  CommandServer server(path_, [&](int id) { seen.push_back(id); });
  ASSERT_TRUE(server.Listen(nullptr));
  using Clock = std::chrono::steady_clock;

  std::atomic<bool> slowDone{false}, fastDone{false};
  // Plain variables written by the client threads; they are read after both joins.
  std::string slowReply, fastReply;
  Clock::duration slowAnswered{}, fastAnswered{};
  int fastRc = -1;
  std::thread slow([&] {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof(a.sun_path), "%s", path_.c_str());
    const auto start = Clock::now();
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0) {
      timeval tv{0, 450000};
      setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
      // Six bytes at 450 ms each put the line feed at about 2250 ms. The answer is expected within
      // 1600 ms, so the deadline must run from the start; one renewed by each byte would let the
      // request finish.
      for (char c : std::string("32777\n")) {
        if (send(fd, &c, 1, MSG_NOSIGNAL) != 1) break;
        char buf[64];
        // A timeout returns -1 and the loop goes on to the next byte; 0 means the server closed
        // the connection.
        const ssize_t n = recv(fd, buf, sizeof buf, 0);  // waits 450 ms for an answer
        if (n > 0) {
          slowReply.assign(buf, static_cast<size_t>(n));
          slowAnswered = Clock::now() - start;
          break;
        }
        if (n == 0) break;
      }
    }
    close(fd);
    slowDone = true;
  });
  // Gives the slow client time to connect first. The loop is not turning yet, but the kernel
  // completes a connection to a listening socket without an accept.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::thread fast([&] {
    const auto start = Clock::now();
    fastRc = SendCommand(path_, 32775, &fastReply);
    fastAnswered = Clock::now() - start;
    fastDone = true;
  });
  // The loop must keep turning while both are served.
  Clock::duration longestTurn{};
  const auto end = Clock::now() + std::chrono::seconds(6);
  while ((!slowDone || !fastDone) && Clock::now() < end) {
    const auto before = Clock::now();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Measures one turn including its wait of up to 20 ms. A handler that blocked on the slow
    // client would show up here as a long turn.
    longestTurn = std::max(longestTurn, Clock::now() - before);
  }
  slow.join();
  fast.join();
  QCoreApplication::processEvents();
  EXPECT_EQ(fastRc, 0) << fastReply;
  EXPECT_LT(fastAnswered, std::chrono::milliseconds(800));
  // rfind with position 0 tests for a prefix.
  EXPECT_EQ(slowReply.rfind("refused", 0), 0u) << slowReply;
  EXPECT_LT(slowAnswered, std::chrono::milliseconds(1600));
  EXPECT_LT(longestTurn, std::chrono::milliseconds(400));
  EXPECT_EQ(seen, std::vector<int>{32775});
}

TEST_F(CommandServerTest, ClientsBeyondTheLimitAreRefusedAtOnce) {
  std::vector<int> seen;
  CommandServer server(path_, [&](int id) { seen.push_back(id); });
  ASSERT_TRUE(server.Listen(nullptr));
  // Connections that send nothing fill the table of pending requests.
  std::vector<int> idle;
  // Connecting succeeds before the server accepts, so the loop is turned after each one to move it
  // into the server's table. The request that follows must come while these are still pending.
  for (size_t i = 0; i < CommandServer::kMaxPendingClients; ++i) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof(a.sun_path), "%s", path_.c_str());
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
    idle.push_back(fd);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);  // accepted
  }
  std::string reply;
  EXPECT_EQ(SendServed(32777, &reply), 1);
  EXPECT_NE(reply.find("busy"), std::string::npos) << reply;
  for (int fd : idle) close(fd);
  // Once their deadline has passed the server takes requests again.
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < CommandServer::kRequestDeadlineMs + 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(SendServed(32777, &reply), 0) << reply;
  EXPECT_EQ(seen, std::vector<int>{32777});
}

// The runtime folder removed under the running instance (a cleaner, a
// logout): the server notices and listens again, so commands still arrive.
TEST_F(CommandServerTest, SocketRemovedWithItsFolderIsMadeAgain) {
  std::vector<int> seen;
  CommandServer server(path_, [&](int id) { seen.push_back(id); });
  // Set before Listen, and short, so that the missing socket is noticed well inside the two-second
  // wait below.
  server.set_watch_interval_ms(50);
  ASSERT_TRUE(server.Listen(nullptr));
  std::filesystem::remove_all(dir_);
  std::string reply;
  // Sent without turning the loop. The watch therefore cannot run yet, and the result 2 does not
  // depend on timing.
  EXPECT_EQ(SendCommand(path_, 32777, &reply), 2);  // nothing there for now
  QElapsedTimer t;
  t.start();
  while (!std::filesystem::exists(path_) && t.elapsed() < 2000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_TRUE(std::filesystem::exists(path_));
  struct stat st {};
  ASSERT_EQ(stat(dir_.c_str(), &st), 0);
  // The folder is made again with access for its owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(SendServed(32779, &reply), 0) << reply;
  EXPECT_EQ(seen, std::vector<int>{32779});
}

}  // namespace
}  // namespace vellumapp
