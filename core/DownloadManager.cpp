#include "core/DownloadManager.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <mutex>

#include "core/CurlOptions.h"
#include "core/Log.h"
#include "core/LoggedText.h"
#include "core/TextUtils.h"

namespace {

std::mutex limitsLock;
DownloadManager::StallLimits limits;

// One easy handle for one call; cleaned up on every way out.
class EasyHandle {
public:
    EasyHandle()
    {
        static std::once_flag once;
        std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        handle_ = curl_easy_init();
    }
    ~EasyHandle()
    {
        if (handle_) curl_easy_cleanup(handle_);
    }
    EasyHandle(const EasyHandle&) = delete;
    EasyHandle& operator=(const EasyHandle&) = delete;
    CURL* get() const { return handle_; }

private:
    CURL* handle_ = nullptr;
};

// The end of a blocking call that has a total time-out: each request of the
// call gets what is left of it (at least 1 ms, or libcurl would wait for ever).
class Deadline {
public:
    explicit Deadline(int64_t totalMs)
        : bounded_(totalMs > 0), end_(std::chrono::steady_clock::now() + std::chrono::milliseconds(totalMs))
    {
    }
    void Apply(CURL* curl) const
    {
        if (!bounded_) return;
        // Rounded up: a caller that measures its own deadline must never see
        // the transfer time out before it.
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(end_ - std::chrono::steady_clock::now()).count();
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<long long>(1, left)));
    }

private:
    bool bounded_;
    std::chrono::steady_clock::time_point end_;
};

// The stall limits' total time-out and the caller's own, whichever is
// shorter (0: none).
int64_t TotalTimeoutMs(int64_t callerMs)
{
    const int64_t configured = int64_t{DownloadManager::GetStallLimits().totalTimeoutSeconds} * 1000;
    if (configured <= 0) return callerMs;
    if (callerMs <= 0) return configured;
    return std::min(configured, callerMs);
}

// The HEAD request both calls start with; then its status: 78 when it is not 200.
CURLcode PerformHead(CURL* curl, const std::string& url, bool wantFileTime, const Deadline& deadline)
{
    ApplyCommonCurlOptions(curl, url, DownloadManager::GetStallLimits());
    curl_easy_setopt(curl, CURLOPT_HEADER, 1L);
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &DownloadManager::DiscardWriteCallback);
    if (wantFileTime) curl_easy_setopt(curl, CURLOPT_FILETIME, 1L);
    deadline.Apply(curl);
    CURLcode result = curl_easy_perform(curl);
    if (result != CURLE_OK) return result;
    long status = 0;
    result = curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (result != CURLE_OK) return result;
    return status == 200 ? CURLE_OK : CURLE_REMOTE_FILE_NOT_FOUND;
}

// The GET's body into the caller's stream, refused once it would pass a bound.
struct BoundedBody {
    BaseFile* target = nullptr;
    int64_t left = 0;  // bytes still taken
    bool passed = false;

    static size_t Write(char* bytes, size_t size, size_t count, void* userdata)
    {
        auto& body = *static_cast<BoundedBody*>(userdata);
        const size_t total = size * count;
        if (static_cast<uint64_t>(total) > static_cast<uint64_t>(body.left)) {
            body.passed = true;
            return 0;  // libcurl ends the transfer
        }
        const size_t written = DownloadManager::MemoryWriteCallback(bytes, size, count, body.target);
        body.left -= static_cast<int64_t>(std::min(written, total));
        return written;
    }
};

void LogFailure(const char* where, CURLcode code, const std::string& url)
{
    LOG_WARNING << where << " failed with code #" << static_cast<int32_t>(code)
                << ". Url: " << LoggedText(url, kLoggedUrlBound);
}

}  // namespace

DownloadManager::StallLimits DownloadManager::GetStallLimits()
{
    std::lock_guard<std::mutex> lock(limitsLock);
    return limits;
}

void DownloadManager::SetStallLimits(const StallLimits& newLimits)
{
    std::lock_guard<std::mutex> lock(limitsLock);
    limits = newLimits;
}

size_t DownloadManager::DiscardWriteCallback(char*, size_t size, size_t count, void*) { return size * count; }

size_t DownloadManager::MemoryWriteCallback(char* bytes, size_t size, size_t count, void* userdata)
{
    auto* target = static_cast<BaseFile*>(userdata);
    if (!target) return std::numeric_limits<size_t>::max();
    const size_t total = size * count;
    if (total == 0) return 0;
    if (total > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return 0;
    // A stream that stores fewer bytes (a full disk, a memory file at its limit)
    // makes libcurl fail the transfer instead of reporting a cut body as complete.
    const int32_t written = target->Write(bytes, static_cast<int32_t>(total));
    return written > 0 ? static_cast<size_t>(written) : 0;
}

bool DownloadManager::GetUrlFile(const std::string& url, BaseFile* target) { return GetUrlFile(url, target, 0); }

bool DownloadManager::GetUrlFile(const std::string& url, BaseFile* target, int64_t timeLimitMs)
{
    return GetUrlFile(url, target, timeLimitMs, 0);
}

bool DownloadManager::GetUrlFile(const std::string& url, BaseFile* target, int64_t timeLimitMs, int64_t maxBytes)
{
    const std::string escaped = EscapeSpaces(url);
    CURLcode result = CURLE_FAILED_INIT;
    const Deadline deadline(TotalTimeoutMs(timeLimitMs));
    BoundedBody body;
    body.target = target;
    body.left = maxBytes;
    {
        EasyHandle easy;
        if (CURL* curl = easy.get()) {
            // A claimed length past the bound fails the request before any body.
            if (maxBytes > 0) curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBytes));
            result = PerformHead(curl, escaped, false, deadline);
            if (result == CURLE_OK) {
                curl_easy_setopt(curl, CURLOPT_HEADER, 0L);
                curl_easy_setopt(curl, CURLOPT_NOBODY, 0L);  // the next request is a GET
                curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
                if (maxBytes > 0) {
                    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &BoundedBody::Write);
                    curl_easy_setopt(curl, CURLOPT_WRITEDATA, static_cast<void*>(&body));
                } else {
                    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &DownloadManager::MemoryWriteCallback);
                    curl_easy_setopt(curl, CURLOPT_WRITEDATA, static_cast<void*>(target));
                }
                deadline.Apply(curl);
                result = curl_easy_perform(curl);
                if (body.passed) result = CURLE_FILESIZE_EXCEEDED;
                // The GET must succeed on its own: an error page is no body.
                if (result == CURLE_OK) {
                    long status = 0;
                    result = curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
                    if (result == CURLE_OK && status != 200) result = CURLE_REMOTE_FILE_NOT_FOUND;
                }
            }
        }
    }
    if (result != CURLE_OK) LogFailure("DownloadManager::GetUrlFile", result, escaped);
    return result == CURLE_OK;
}

bool DownloadManager::GetUrlInfo(const std::string& url, int32_t& size, long& fileTime)
{
    size = -1;
    fileTime = 0;
    const std::string escaped = EscapeSpaces(url);
    CURLcode result = CURLE_FAILED_INIT;
    const Deadline deadline(TotalTimeoutMs(0));
    {
        EasyHandle easy;
        if (CURL* curl = easy.get()) {
            result = PerformHead(curl, escaped, true, deadline);
            if (result == CURLE_OK) {
                curl_off_t length = -1;
                result = curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
                if (result == CURLE_OK && length >= 0) size = static_cast<int32_t>(length);
            }
            if (result == CURLE_OK) {
                long time = -1;
                if (curl_easy_getinfo(curl, CURLINFO_FILETIME, &time) == CURLE_OK) fileTime = time;
            }
        }
    }
    if (result != CURLE_OK) LogFailure("DownloadManager::GetUrlInfo", result, escaped);
    return result == CURLE_OK;
}
