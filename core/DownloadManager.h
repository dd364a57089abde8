#pragma once
// Blocking HTTP requests on the calling thread (libcurl's easy interface): a URL's
// body into a stream, or its size and modification time. Both ask with HEAD first;
// a server that does not answer it with 200 never gets a GET.
//
// The launcher's asynchronous download queue belongs to this class as well; these
// blocking calls are the part both programs share.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/BaseFile.h"
#include "core/Counted.h"

class DownloadManager {
public:
    // Bounds on a stalled exchange: the connection must be made within the connect
    // time-out, and a transfer slower than lowSpeedBytes per second for
    // lowSpeedSeconds is abandoned (libcurl's code 28).
    struct StallLimits {
        long connectTimeoutSeconds = 30;
        long lowSpeedBytes = 1;
        long lowSpeedSeconds = 60;
    };
    static StallLimits GetStallLimits();
    static void SetStallLimits(const StallLimits& limits);

    // The body of url written at the target's position; true only when both the HEAD
    // and the GET answered 200 and the whole body was stored. A target may hold part of
    // a body after a failure.
    static bool GetUrlFile(const std::string& url, BaseFile* target);
    // The same within timeLimitMs for the whole exchange (HEAD and GET); a
    // call past it fails with libcurl's code 28. 0: no limit beyond the stall limits.
    static bool GetUrlFile(const std::string& url, BaseFile* target, int64_t timeLimitMs);
    static bool GetUrlFile(const std::string& url, const IntrusivePtr<BaseFile>& target)
    {
        return GetUrlFile(url, target.get());
    }

    // size: the Content-Length, or -1 when the server gives none; fileTime: seconds
    // since 1970 from Last-Modified, -1 when the server gives none (0 on failure).
    static bool GetUrlInfo(const std::string& url, int32_t& size, long& fileTime);

    // libcurl's write function of the GET: stores the bytes in the target stream
    // (userdata). Without a target it refuses them, which aborts the transfer.
    static size_t MemoryWriteCallback(char* bytes, size_t size, size_t count, void* userdata);
};
