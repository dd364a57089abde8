#include "core/CurlOptions.h"

void ApplyCommonCurlOptions(CURL* curl, const std::string& url, const HttpStallLimits& bounds)
{
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // URLs also come from downloaded documents (the news feed's images): only web
    // addresses are fetched, never local files or other schemes.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 1L);
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 0L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, bounds.connectTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, bounds.lowSpeedBytes);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, bounds.lowSpeedSeconds);
}
