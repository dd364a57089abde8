#pragma once
// The options every request of ours shares, blocking or queued.
#include <curl/curl.h>

#include <string>

#include "core/HttpStallLimits.h"

// url (already escaped), web schemes only, quiet, bounded by the stall limits.
void ApplyCommonCurlOptions(CURL* curl, const std::string& url, const HttpStallLimits& bounds);
