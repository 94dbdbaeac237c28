/*
 * Drives the update check from the version request to the start of the updater, with loopback
 * servers as the network and a recording shell as both the user and the desktop. A test sets the
 * primary server's reply and the answer to the question, calls Run, and compares the outcome with
 * the boxes shown, the requests counted, the files on disk and the quit messages. Handlers run on
 * server threads, so the state they share with the test has a mutex or is atomic. Two small tests
 * of the version text come first.
 */
#include "online/update_check.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <string>

#include "online/my_http.h"
#include "online/sha256_digest.h"
#include "platform/shell.h"
#include "platform/sim/shell_sim.h"
#include "platform/window_messages.h"
#include "tests/online/loopback_server.h"

namespace vellum::online {
namespace {

namespace fs = std::filesystem;
using testing::LoopbackServer;
using Outcome = CUpdateCheck::Outcome;

TEST(VersionNumber, DotsAreRemovedThenLeadingDigitsRead) {
  const std::pair<const char*, std::int64_t> cases[] = {
      {"1.1.0.4", 1104},
      {"1.1.0.10", 11010},
      {"1.2", 12},
      {"", 0},
      {"v1.2", 0},
      {"1.2b.3", 12},
      {"..7..", 7},
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"9.2.2.3.3.7.2.0.3.6.8.5.4.7.7.5.8.0.8", std::numeric_limits<std::int64_t>::max()},
      {"99999999999999999999999999999999", std::numeric_limits<std::int64_t>::max()},
  };
  for (const auto& [text, number] : cases) EXPECT_EQ(ReadVersionNumber(text), number) << text;
}

TEST(VersionNumber, VersionRecordCarriesLocalAndHardwareVersion) {
  // The colon after soft_version is the full-width one and the colon after hardware_version is
  // ASCII; the text has to match byte for byte.
  EXPECT_EQ(FormatVersionRecord("1.1.0.4", kHardwareVersion), "{soft_version：1.1.0.4,hardware_version:0.0.0}");
}

// A program directory of our own, a recording shell, a message target for the
// dialog, and two configuration servers plus a download server on 127.0.0.1.
class UpdateCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep parallel runs apart; remnants under the same name are removed
    // first.
    dir_ = fs::temp_directory_path() /
           ("vellum-update-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // The program directory is derived from this path, so the update folder and the updater's path
    // both end up under dir_.
    shell_.SetExecutablePath((dir_ / "vellumapp").string());
    shell_.SetProductVersion("1.1.0.4");
    owner_ = CreateMessageTarget([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });

    // Both servers share one handler, and the captured s tells it which reply to give.
    for (LoopbackServer* s : {&primary_, &fallback_}) {
      s->server().Post("/getDeviceConfig", [this, s](const httplib::Request& req, httplib::Response& res) {
        s->Count(req);
        bool hold = false;
        {
          std::lock_guard<std::mutex> lock(mutex_);
          hold = s == &primary_ && primary_holds_;
          res.status = s == &primary_ ? primary_status_ : 200;
          res.set_content(s == &primary_ ? primary_reply_ : fallback_reply_, "application/json");
        }
        // Held outside the block above: waiting with the mutex locked would stop the test when it
        // sets up its next case.
        if (hold) s->Hold();
      });
    }
    download_.server().Get("/WQX.exe", [this](const httplib::Request& req, httplib::Response& res) {
      download_.Count(req);
      if (download_missing_) {
        res.status = 404;
        return;
      }
      res.set_content(program_, "application/octet-stream");
    });
    // Takes a GET for any path, so a request sent over plain HTTP would show up in the count.
    plain_.server().Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
      plain_.Count(req);
      res.set_content(program_, "application/octet-stream");
    });
    // Started only after the routes are registered, since the server threads read them.
    for (LoopbackServer* s : {&primary_, &fallback_, &download_, &plain_}) s->Start();
  }

  void TearDown() override {
    // Comes first, so that a handler still held after a test that ended early can finish.
    primary_.Release();
    DestroyMessageTarget(owner_);
    fs::remove_all(dir_);
  }

  OnlineSettings Settings() const {
    OnlineSettings settings;
    settings.primary_server = primary_.HostAndPort();
    settings.fallback_server = fallback_.HostAndPort();
    // Lets the client accept the certificate of the local HTTPS servers.
    settings.http.ca_file = testing::TestCaFile();
    settings.http.connect_timeout_ms = 2000;
    settings.http.request_timeout_ms = 3000;
    return settings;
  }

  // The extra text is pasted in right after the closing quote of the link, so it has to bring its
  // own leading comma, as in ,"sha256":"abc". Nothing is escaped.
  std::string Reply(const std::string& version, const std::string& link, const std::string& extra = "") {
    return R"({"code":0,"new_version":")" + version + R"(","download_link":")" + link + "\"" + extra + "}";
  }

  std::string DownloadLink() const { return download_.Url("/WQX.exe"); }

  Outcome Run(OnlineSettings settings) {
    // Kept in a member so that a test can read the fields of the check after Run; the next call
    // replaces it.
    check_ = std::make_unique<CUpdateCheck>(owner_, std::move(settings));
    check_->CheckForUpdate();
    return check_->outcome();
  }

  // Empties the queue while counting, so a second call sees only messages posted since.
  int QuitMessages() {
    int quits = 0;
    MSG msg;
    while (PeekMessage(&msg, owner_)) {
      if (msg.message == WM_QUIT) ++quits;
    }
    return quits;
  }

  // Counts only the update question; a box about a failed download has another caption.
  size_t Questions() const {
    size_t n = 0;
    for (const auto& box : shell_.MessageBoxes()) n += box.caption == kUpdateQuestionCaption;
    return n;
  }

  fs::path dir_;
  sim::SimShellBackend shell_;
  // Has to follow shell_: members are destroyed in reverse order, so the former backend returns
  // while shell_ still exists.
  ScopedShellBackend scoped_shell_{shell_};
  HWND owner_ = nullptr;
  LoopbackServer primary_{LoopbackServer::Kind::kHttps};
  LoopbackServer fallback_{LoopbackServer::Kind::kHttps};
  LoopbackServer download_{LoopbackServer::Kind::kHttps};
  LoopbackServer plain_{LoopbackServer::Kind::kHttp};
  std::mutex mutex_;
  std::string primary_reply_;
  std::string fallback_reply_ = "{}";
  int primary_status_ = 200;
  bool primary_holds_ = false;
  std::atomic<bool> download_missing_{false};
  // The literal is split because the E would otherwise be read as a further hex digit of the
  // escape. One byte and 15 characters make the 16.
  std::string program_ = std::string("\x7f" "ELF new program", 16);
  std::unique_ptr<CUpdateCheck> check_;
};

TEST_F(UpdateCheckTest, QuestionOnlyForANewerServerVersion) {
  struct Case {
    const char* server_version;
    bool asked;
  };
  const Case cases[] = {{"1.1.0.5", true}, {"1.1.0.4", false}, {"1.1.0.10", true}, {"1.2", false},
                        {"", false},       {"1.1.0.3", false}};
  shell_.SetDefaultAnswer(IDCANCEL);
  for (const Case& test : cases) {
    primary_reply_ = Reply(test.server_version, DownloadLink());
    // The shell's records pile up over the cases, so each case looks at the difference.
    const size_t before = shell_.MessageBoxes().size();
    const Outcome outcome = Run(Settings());
    EXPECT_EQ(shell_.MessageBoxes().size() - before, test.asked ? 1u : 0u) << test.server_version;
    EXPECT_EQ(outcome, test.asked ? Outcome::kDeclined : Outcome::kUpToDate) << test.server_version;
    EXPECT_EQ(check_->m_serverVersion, test.server_version);
  }
  EXPECT_EQ(download_.Total(), 0);
  // A primary reply that can be read settles the matter, even when it offers nothing new.
  EXPECT_EQ(fallback_.Total(), 0);
  const auto boxes = shell_.MessageBoxes();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes[0], (sim::MessageBoxRecord{owner_, kUpdateQuestionText, kUpdateQuestionCaption,
                                             MB_OKCANCEL | MB_ICONQUESTION}));
}

TEST_F(UpdateCheckTest, ExecutableWithoutVersionTakesAnyNumberedVersion) {
  shell_.SetProductVersion("");
  shell_.SetDefaultAnswer(IDCANCEL);
  primary_reply_ = Reply("0.0.0.1", DownloadLink());
  EXPECT_EQ(Run(Settings()), Outcome::kDeclined);
  EXPECT_EQ(check_->m_versionRecord, "{soft_version：,hardware_version:0.0.0}");
}

TEST_F(UpdateCheckTest, DecliningClearsTheLinkAndDownloadsNothing) {
  primary_reply_ = Reply("1.1.0.5", DownloadLink());
  shell_.QueueAnswer(IDCANCEL);
  EXPECT_EQ(Run(Settings()), Outcome::kDeclined);
  EXPECT_EQ(check_->m_downloadLink, "");
  EXPECT_EQ(download_.Total(), 0);
  EXPECT_TRUE(shell_.Executions().empty());
  EXPECT_EQ(QuitMessages(), 0);
  EXPECT_EQ(check_->m_versionRecord, "{soft_version：1.1.0.4,hardware_version:0.0.0}");
}

TEST_F(UpdateCheckTest, OtherAnswerKeepsTheLink) {
  primary_reply_ = Reply("1.1.0.5", DownloadLink());
  // Neither OK nor Cancel: nothing is downloaded, as after a refusal, but the link is kept and the
  // outcome is a different one.
  shell_.QueueAnswer(IDNO);
  EXPECT_EQ(Run(Settings()), Outcome::kNoAnswer);
  EXPECT_EQ(check_->m_downloadLink, DownloadLink());
  EXPECT_EQ(download_.Total(), 0);
}

TEST_F(UpdateCheckTest, AcceptedUpdateIsDownloadedAndStartsTheUpdaterOnce) {
  primary_reply_ = Reply("1.1.0.5", DownloadLink());
  shell_.QueueAnswer(IDOK);
  EXPECT_EQ(Run(Settings()), Outcome::kUpdaterStarted);
  // Read in binary and compared whole, so a file cut short or altered on its way would be noticed.
  std::ifstream in(dir_ / "update" / "WQX.exe", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), program_);
  const auto runs = shell_.Executions();
  ASSERT_EQ(runs.size(), 1u);
  // The program started is LiveUpdate.exe and not the downloaded file. It does not exist in the
  // test directory; the recording shell only notes the call.
  EXPECT_EQ(runs[0], (sim::ShellExecuteRecord{owner_, "open", (dir_ / "LiveUpdate.exe").string(), "", "",
                                              SW_SHOWNORMAL}));
  EXPECT_EQ(QuitMessages(), 1);
  EXPECT_EQ(shell_.MessageBoxes().size(), 1u);  // the question only
}

TEST_F(UpdateCheckTest, UpdaterThatDoesNotStartLeavesTheApplicationRunning) {
  primary_reply_ = Reply("1.1.0.5", DownloadLink());
  // No answer is queued, so the shell's default of IDOK accepts the update. The download succeeds,
  // but without a running updater no quit message may be posted.
  shell_.SetShellExecuteResult(SE_ERR_FNF);
  EXPECT_EQ(Run(Settings()), Outcome::kUpdaterFailed);
  EXPECT_EQ(shell_.Executions().size(), 1u);
  EXPECT_EQ(QuitMessages(), 0);
}

TEST_F(UpdateCheckTest, FailedDownloadShowsTheMessageAndGoesOn) {
  struct Case {
    const char* name;
    std::string link;
    std::string extra;  // more reply members
    bool missing;       // the download server answers 404
    int downloads;      // requests the download server sees
  };
  // Has the 64 digits of a SHA-256 in hex and is therefore well formed, but it does not match the
  // program.
  std::string wrong_digest(64, '0');
  // A 404 is tried again up to the send limit, and a wrong digest leads to one more download, two
  // in all. A plain HTTP link, an empty link and a malformed digest are turned down before any
  // request is sent.
  const Case cases[] = {
      {"NotFound", DownloadLink(), "", true, CMyHttp::kMaxSends},
      {"PlainHttpLink", plain_.Url("/WQX.exe"), "", false, 0},
      {"NoLink", "", "", false, 0},
      {"DigestMismatch", DownloadLink(), R"(,"sha256":")" + wrong_digest + "\"", false, 2},
      {"DigestMalformed", DownloadLink(), R"(,"sha256":"abc")", false, 0},
  };
  for (const Case& test : cases) {
    download_.ResetCounts();
    download_missing_ = test.missing;
    primary_reply_ = Reply("1.1.0.5", test.link, test.extra);
    const size_t before = shell_.MessageBoxes().size();
    EXPECT_EQ(Run(Settings()), Outcome::kDownloadFailed) << test.name;
    const auto boxes = shell_.MessageBoxes();
    // The question and then the failure message.
    ASSERT_EQ(boxes.size() - before, 2u) << test.name;
    EXPECT_EQ(boxes.back(), (sim::MessageBoxRecord{owner_, kDownloadFailedText, kDownloadFailedCaption,
                                                   MB_OK | MB_ICONERROR}))
        << test.name;
    EXPECT_EQ(download_.Total(), test.downloads) << test.name;
    EXPECT_FALSE(fs::exists(dir_ / "update" / "WQX.exe")) << test.name;
  }
  // The folder has been created, although no case left a file in it.
  EXPECT_TRUE(fs::is_directory(dir_ / "update"));
  EXPECT_EQ(plain_.Total(), 0);
  EXPECT_TRUE(shell_.Executions().empty());
  EXPECT_EQ(QuitMessages(), 0);
}

TEST_F(UpdateCheckTest, MatchingDigestIsAccepted) {
  Sha256Digest digest;
  digest.Update(program_.data(), program_.size());
  std::string hex;
  for (auto b : digest.Finish()) {
    // High half of the byte first: 0x7f becomes "7" and then "f".
    hex.push_back("0123456789abcdef"[b >> 4]);
    hex.push_back("0123456789abcdef"[b & 15]);
  }
  primary_reply_ = Reply("1.1.0.5", DownloadLink(), R"(,"sha256":")" + hex + "\"");
  EXPECT_EQ(Run(Settings()), Outcome::kUpdaterStarted);
  EXPECT_EQ(check_->m_downloadDigest, hex);
  EXPECT_TRUE(fs::exists(dir_ / "update" / "WQX.exe"));
  EXPECT_EQ(QuitMessages(), 1);
}

TEST_F(UpdateCheckTest, UnknownProgramDirectoryFailsTheDownload) {
  // A path without a slash gives an empty program directory, so there is no place for the file and
  // the download fails before a request is made.
  shell_.SetExecutablePath("vellumapp");
  primary_reply_ = Reply("1.1.0.5", DownloadLink());
  EXPECT_EQ(Run(Settings()), Outcome::kDownloadFailed);
  EXPECT_EQ(shell_.MessageBoxes().back().text, kDownloadFailedText);
  EXPECT_EQ(download_.Total(), 0);
  EXPECT_TRUE(shell_.Executions().empty());
}

// Which servers are asked and whether the question comes, by what the
// primary server does.
TEST_F(UpdateCheckTest, FallbackIsAskedOnlyWhenThePrimaryReplyIsUnreadable) {
  struct Case {
    const char* name;
    std::string primary_reply;
    int primary_status;
    bool primary_holds;        // answers after the client's time-out
    bool primary_unreachable;  // nothing listens on the primary address
    std::string fallback_reply;
    bool fallback_configured;
    int fallback_asked;
    Outcome outcome;
  };
  const std::string newer = Reply("1.1.0.5", DownloadLink());
  const Case cases[] = {
      {"PrimaryNewer", newer, 200, false, false, "{}", true, 0, Outcome::kDeclined},
      {"PrimaryErrorStatusStillRead", newer, 500, false, false, "{}", true, 0, Outcome::kDeclined},
      {"PrimaryUpToDate", Reply("1.1.0.4", DownloadLink()), 200, false, false, newer, true, 0,
       Outcome::kUpToDate},
      {"PrimaryUnreachable", newer, 200, false, true, newer, true, 0, Outcome::kNoReply},
      {"PrimaryTimesOut", newer, 200, true, false, newer, true, 0, Outcome::kNoReply},
      {"PrimaryOkThenFallbackNewer", "ok", 200, false, false, newer, true, 1, Outcome::kDeclined},
      {"PrimaryEmptyThenFallbackNewer", "", 200, false, false, newer, true, 1, Outcome::kDeclined},
      {"BothUnreadable", "ok", 200, false, false, "ok", true, 1, Outcome::kNoReply},
      {"NoFallbackConfigured", "ok", 200, false, false, newer, false, 0, Outcome::kNoReply},
  };
  shell_.SetDefaultAnswer(IDCANCEL);
  for (const Case& test : cases) {
    primary_.ResetCounts();
    fallback_.ResetCounts();
    {
      // A handler of the case before may still be running on a server thread, so the values change
      // under the mutex.
      std::lock_guard<std::mutex> lock(mutex_);
      primary_reply_ = test.primary_reply;
      primary_status_ = test.primary_status;
      primary_holds_ = test.primary_holds;
      fallback_reply_ = test.fallback_reply;
    }
    OnlineSettings settings = Settings();
    // Keeps the held case short; the handler waits until Release, well past this limit.
    settings.http.request_timeout_ms = 400;
    if (test.primary_unreachable) {
      settings.primary_server = "127.0.0.1:" + std::to_string(testing::UnusedLoopbackPort());
    }
    if (!test.fallback_configured) settings.fallback_server.clear();
    const size_t before = Questions();
    EXPECT_EQ(Run(settings), test.outcome) << test.name;
    // Released only after Run has returned, so the client really did time out. The held request is
    // in the count already, because the handler counts before it waits.
    if (test.primary_holds) primary_.Release();
    EXPECT_EQ(primary_.Total(), test.primary_unreachable ? 0 : 1) << test.name;
    EXPECT_EQ(fallback_.Total(), test.fallback_asked) << test.name;
    // No case accepts the update, so a question always ends as kDeclined and the other outcomes
    // must come without one.
    EXPECT_EQ(Questions() - before, test.outcome == Outcome::kDeclined ? 1u : 0u) << test.name;
  }
}

TEST_F(UpdateCheckTest, NoConfiguredServerSkipsTheCheck) {
  // A newer version is on offer, so an address accepted by mistake would show up as a question.
  primary_reply_ = Reply("1.1.0.5", DownloadLink());
  // A server is given as host and port alone: a scheme, a blank or a path makes the check skip,
  // and so does an empty setting. The fallback is not tried in its place.
  const std::string refused[] = {"", "http://" + primary_.HostAndPort(), "bad host",
                                 primary_.HostAndPort() + "/elsewhere"};
  for (const std::string& server : refused) {
    OnlineSettings settings = Settings();
    settings.primary_server = server;
    EXPECT_EQ(Run(settings), Outcome::kSkipped) << server;
  }
  EXPECT_EQ(primary_.Total(), 0);
  EXPECT_EQ(fallback_.Total(), 0);
  EXPECT_TRUE(shell_.MessageBoxes().empty());
}

}  // namespace
}  // namespace vellum::online
