/*
 * Carries the update check from the server request to the hand-over to the updater. CheckForUpdate
 * copies the reply's members into the object, compares versions and asks the user; DownloadUpdate
 * then works from m_downloadLink and m_downloadDigest, so these must be filled before it runs.
 * Every path through the two methods sets outcome_, which is how the caller learns the result.
 */
#include "online/update_check.h"

#include <sys/stat.h>

#include <cerrno>
#include <limits>

#include "online/http_client.h"
#include "online/my_http.h"
#include "online/reply_reader.h"
#include "platform/shell.h"
#include "platform/window_messages.h"

namespace vellum::online {
namespace {

// The text of a top-level member's value; "" when the member is missing.
std::string MemberText(const ReplyReader& reader, const char* name) {
  // A bare word such as null is stored in the node's `literal`, not in `value`, so it reads as
  // empty text here.
  const ReplyNode* node = reader.Find(name);
  return node == nullptr ? std::string() : node->value;
}

// Posts to `url` and reads the reply; false when the post fails or the reply
// is not an object.
bool AskServer(CHttpClient& client, const std::string& url, ReplyReader& reader) {
  // An unset or refused server setting yields an empty URL; no request is made for it.
  if (url.empty()) return false;
  std::string reply;
  if (client.HttpPost(url.c_str(), "", reply) != CHttpClient::kOk) return false;
  return reader.Parse(reply.c_str());
}

}  // namespace

std::string FormatVersionRecord(const std::string& local_version, const std::string& hardware_version) {
  return "{soft_version：" + local_version + ",hardware_version:" + hardware_version + "}";
}

std::int64_t ReadVersionNumber(const std::string& version) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  std::int64_t value = 0;
  for (char c : version) {
    // "1.2.3" reads as 123, and so does "1.2.3-rc4", because the hyphen ends the scan.
    if (c == '.') continue;
    if (c < '0' || c > '9') break;
    const int digit = c - '0';
    // The test comes before the multiplication because signed overflow is undefined; rearranged
    // this way, it cannot overflow itself.
    if (value > (kMax - digit) / 10) return kMax;
    value = value * 10 + digit;
  }
  return value;
}

bool IsNewerVersion(const std::string& server_version, const std::string& local_version) {
  // A missing server version reads as 0 and is never greater than the local number, so such a
  // reply ends as kUpToDate.
  return ReadVersionNumber(server_version) > ReadVersionNumber(local_version);
}

CUpdateCheck::CUpdateCheck(HWND owner, OnlineSettings settings)
    : owner_(owner), settings_(std::move(settings)) {}

void CUpdateCheck::CheckForUpdate() {
  const std::string local_version = GetExecutableProductVersion();
  // Filled before any early return, so the record is available even when the check is skipped.
  m_versionRecord = FormatVersionRecord(local_version, kHardwareVersion);

  const std::string primary = ConfigServerUrl(settings_.primary_server);
  if (primary.empty()) {
    outcome_ = Outcome::kSkipped;
    return;
  }
  CHttpClient client(settings_.http);
  ReplyReader reader;
  std::string reply;
  if (client.HttpPost(primary.c_str(), "", reply) != CHttpClient::kOk) {
    // The primary server is unreachable: the check ends here.
    outcome_ = Outcome::kNoReply;
    return;
  }
  // The fallback is asked only when the primary answered with something that does not start with
  // "{". It can reuse the same reader because Parse clears it first.
  if (!reader.Parse(reply.c_str()) &&
      !AskServer(client, ConfigServerUrl(settings_.fallback_server), reader)) {
    outcome_ = Outcome::kNoReply;
    return;
  }
  m_serverVersion = MemberText(reader, kNewVersionMember);
  m_downloadLink = MemberText(reader, kDownloadLinkMember);
  m_downloadDigest = MemberText(reader, kDigestMember);

  if (!IsNewerVersion(m_serverVersion, local_version)) {
    outcome_ = Outcome::kUpToDate;
    return;
  }
  const int answer = MessageBoxA(owner_, kUpdateQuestionText, kUpdateQuestionCaption, MB_OKCANCEL | MB_ICONQUESTION);
  if (answer == IDOK) {
    DownloadUpdate();
  } else if (answer == IDCANCEL) {
    m_downloadLink.clear();
    outcome_ = Outcome::kDeclined;
  } else {
    outcome_ = Outcome::kNoAnswer;
  }
}

void CUpdateCheck::DownloadUpdate() {
  const std::string directory = GetProgramDirectory();
  bool downloaded = false;
  // Without a known program directory there is no update folder to fill.
  if (!directory.empty()) {
    const std::string folder = directory + "/" + kUpdateFolder;
    struct stat st {};
    // mkdir creates just this last level, so the program directory must already exist.
    if (::stat(folder.c_str(), &st) != 0) ::mkdir(folder.c_str(), 0755);
    CMyHttp http(settings_.http);
    downloaded = http.Download(m_downloadLink, directory + "/" + kDownloadFile, m_downloadDigest);
  }
  // An unknown program directory and a failed download both end here, so the user sees the same
  // message for either.
  if (!downloaded) {
    MessageBoxA(owner_, kDownloadFailedText, kDownloadFailedCaption, MB_OK | MB_ICONERROR);
    outcome_ = Outcome::kDownloadFailed;
    return;
  }
  const std::string updater = directory + "/" + kUpdaterFile;
  // By the Windows convention for ShellExecute, results up to 32 are error codes.
  if (ShellExecuteA(owner_, "open", updater.c_str(), nullptr, nullptr, SW_SHOWNORMAL) <= 32) {
    // Without the updater nobody would install the download or restart the
    // program, so the application goes on instead of quitting.
    outcome_ = Outcome::kUpdaterFailed;
    return;
  }
  // Posted only after the updater has started; each failure above returns with the application
  // still running.
  PostMessage(owner_, WM_QUIT, 0, 0);
  outcome_ = Outcome::kUpdaterStarted;
}

}  // namespace vellum::online
