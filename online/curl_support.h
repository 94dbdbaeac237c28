// Small helpers over libcurl shared by CHttpClient and CMyHttp.
#pragma once

#include <curl/curl.h>

#include <string>

#include "online/http_options.h"

namespace vellum::online {

// Initializes libcurl once per process (thread-safe).
void EnsureCurlInitialized();

// The lower-case scheme of `url`, or "" when the URL does not parse or has no
// host. No network traffic.
std::string UrlScheme(const char* url);

// Options every request of ours uses: the agent text, HTTP/1.1, only the given
// protocols, redirects followed (at most 10) but only to HTTPS, certificate
// and host-name checks, the trusted authorities and the connect time-out. The
// system's proxy settings (the *_proxy environment variables) apply.
void ApplyCommonOptions(CURL* handle, const HttpOptions& options, const char* agent,
                        const char* protocols);

}  // namespace vellum::online
