// The configuration and update check made once at start-up: asks the
// configuration server for the newest program version and, when it is newer
// and the user agrees, downloads it and hands over to the updater.
#pragma once

#include <cstdint>
#include <string>

#include "online/online_settings.h"
#include "platform/win_types.h"

namespace vellum::online {

inline constexpr const char* kHardwareVersion = "0.0.0";
inline constexpr const char* kUpdateQuestionText = "升级请按“确定”！";
inline constexpr const char* kUpdateQuestionCaption = "是否升级到最新版本";
inline constexpr const char* kDownloadFailedText = "下载新版Quillet失败";
inline constexpr const char* kDownloadFailedCaption = "提示";
// Below the program directory.
inline constexpr const char* kUpdateFolder = "update";
inline constexpr const char* kDownloadFile = "update/WQX.exe";
inline constexpr const char* kUpdaterFile = "LiveUpdate.exe";
// Reply members.
inline constexpr const char* kNewVersionMember = "new_version";
inline constexpr const char* kDownloadLinkMember = "download_link";
// Optional: the SHA-256 digest (64 hex digits) the downloaded file must have.
inline constexpr const char* kDigestMember = "sha256";

// "{soft_version：<local>,hardware_version:<hardware>}" (full-width colon
// after soft_version, as the server expects it).
std::string FormatVersionRecord(const std::string& local_version, const std::string& hardware_version);

// A version text with every "." removed, read as a decimal number: leading
// digits only, 0 when there are none; saturates at the largest 64-bit value
// instead of overflowing on long input.
std::int64_t ReadVersionNumber(const std::string& version);

// True when the server's version number is greater than the local one.
bool IsNewerVersion(const std::string& server_version, const std::string& local_version);

// The check as the main dialog runs it. `owner` owns the message boxes and
// receives WM_QUIT when the updater has been started.
class CUpdateCheck {
 public:
  enum class Outcome {
    kNotRun,          // CheckForUpdate has not been called
    kSkipped,         // no primary server configured
    kNoReply,         // no readable reply from the servers
    kUpToDate,        // the server names no newer version
    kDeclined,        // the user answered Cancel
    kNoAnswer,        // the question box gave some other answer
    kDownloadFailed,  // the failure message was shown
    kUpdaterFailed,   // the download is in place but the updater did not start
    kUpdaterStarted,  // the updater runs and WM_QUIT was posted to the owner
  };

  CUpdateCheck(HWND owner, OnlineSettings settings);

  // Runs the whole check; returns when it is over. When the updater was
  // started, WM_QUIT is waiting in the owner's queue.
  void CheckForUpdate();
  // Downloads m_downloadLink to the update folder and starts the updater.
  void DownloadUpdate();

  Outcome outcome() const { return outcome_; }

  // The dialog's state of the check.
  std::string m_serverVersion;   // the server's "new_version"
  std::string m_downloadLink;    // the server's "download_link"; cleared when the user declines
  std::string m_downloadDigest;  // the server's "sha256", when it sends one
  std::string m_versionRecord;   // see FormatVersionRecord

 private:
  HWND owner_;
  OnlineSettings settings_;
  Outcome outcome_ = Outcome::kNotRun;
};

}  // namespace vellum::online
