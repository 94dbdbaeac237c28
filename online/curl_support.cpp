/*
 * Gathers the libcurl steps the HTTP clients share. A client runs EnsureCurlInitialized before
 * creating a handle, tests the address with UrlScheme, then calls ApplyCommonOptions and sets its
 * own options on the same handle.
 */
#include "online/curl_support.h"

#include <cctype>
#include <mutex>

namespace vellum::online {

void EnsureCurlInitialized() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string UrlScheme(const char* url) {
  if (url == nullptr || *url == '\0') return "";
  CURLU* parts = curl_url();
  if (parts == nullptr) return "";
  std::string scheme;
  // The flag lets a scheme libcurl cannot transfer still parse, so callers receive its name and
  // can refuse it themselves.
  if (curl_url_set(parts, CURLUPART_URL, url, CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
    char* s = nullptr;
    char* host = nullptr;
    if (curl_url_get(parts, CURLUPART_SCHEME, &s, 0) == CURLUE_OK &&
        curl_url_get(parts, CURLUPART_HOST, &host, 0) == CURLUE_OK && host[0] != '\0') {
      scheme = s;
      for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // libcurl allocated both strings; curl_free accepts null, which covers a lookup that failed.
    curl_free(s);
    curl_free(host);
  }
  curl_url_cleanup(parts);
  return scheme;
}

void ApplyCommonOptions(CURL* handle, const HttpOptions& options, const char* agent,
                        const char* protocols) {
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_USERAGENT, agent);
  curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, protocols);
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options.ca_file.empty()) {
    curl_easy_setopt(handle, CURLOPT_CAINFO, options.ca_file.c_str());
    // Clears the default CA directory, which could otherwise supply authorities beside the bundle.
    curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
  }
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, options.connect_timeout_ms);
}

}  // namespace vellum::online
