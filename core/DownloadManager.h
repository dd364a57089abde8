#pragma once
// HTTP on libcurl, in two forms:
// - blocking requests on the calling thread (the easy interface): a URL's body
//   into a stream, or its size and modification time. Both ask with HEAD first;
//   a server that does not answer it with 200 never gets a GET. Both programs
//   use these (static, no instance needed).
// - the launcher's queue of asynchronous downloads (the multi interface), one
//   instance driven by the core task "DownloadManager" every 100 ms. A pass
//   never waits for the network: it lets libcurl do what it can at once, so
//   the frame loop keeps its pace while downloads run. Every transfer ends
//   within the queue's bounds of time and size (DownloadQueueLimits).
#include <cstddef>
#include <cstdint>
#include <list>
#include <string>

#include "core/BaseFile.h"
#include "core/Counted.h"
#include "core/HttpStallLimits.h"
#include "core/Task.h"
#include "core/sigslot.h"

// The bounds of every transfer the queue runs: whatever the server does
// (trickles, never ends its reply), an item ends within its time and never
// stores more than its size. The time is far above the blocking requests' own,
// so that a picture on a slow line still arrives; a news picture is far below
// the size.
struct DownloadQueueLimits {
    static constexpr int64_t kItemTimeMs = 60000;
    static constexpr int64_t kItemBytes = int64_t{32} << 20;
    int64_t itemTimeMs = kItemTimeMs;  // from the transfer's start, on the core's clock
    int64_t itemBytes = kItemBytes;
};

class DownloadManager : public sigslot::has_slots {
public:
    using StallLimits = HttpStallLimits;
    static StallLimits GetStallLimits();
    static void SetStallLimits(const StallLimits& limits);

    // The body of url written at the target's position; true only when both the HEAD
    // and the GET answered 200 and the whole body was stored. A target may hold part of
    // a body after a failure.
    static bool GetUrlFile(const std::string& url, BaseFile* target);
    // The same within timeLimitMs for the whole exchange (HEAD and GET); a
    // call past it fails with libcurl's code 28. 0: no limit beyond the stall limits.
    static bool GetUrlFile(const std::string& url, BaseFile* target, int64_t timeLimitMs);
    // The same taking no more than maxBytes of body (0: no bound): an answer
    // whose Content-Length claims more, to the HEAD or to the GET, is never
    // fetched, and one that sends more ends as soon as it passes the bound
    // (no byte past it is stored); both fail with libcurl's code 63.
    static bool GetUrlFile(const std::string& url, BaseFile* target, int64_t timeLimitMs, int64_t maxBytes);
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
    // libcurl's write function for answers nobody reads: accepts every byte and
    // keeps none (without one, libcurl writes them to the standard output).
    static size_t DiscardWriteCallback(char* bytes, size_t size, size_t count, void* userdata);

    // --- the download queue ---------------------------------------------------

    using QueueLimits = DownloadQueueLimits;

    // What a HEAD request told about a URL (GetUrlInfo's answers).
    struct UrlInfo {
        int32_t size = -1;
        long fileTime = -1;
    };

    // One queued download: its bytes go into the caller's stream, in order.
    class Item : public Counted {
    public:
        Item(const std::string& url, const IntrusivePtr<BaseFile>& target, int64_t userData);
        ~Item() override;
        Item(const Item&) = delete;
        Item& operator=(const Item&) = delete;

        // Asks the server with HEAD (unless its answers are known) and hands the
        // transfer to the multi handle; false when it could not be started.
        bool Start(DownloadManager& owner, void* multi, const UrlInfo* known);
        // Takes the transfer off the multi handle and frees it (the transfer ended,
        // or its manager goes away); the item keeps its figures and target.
        void Detach();
        // Stores bytes received; false when the target did not take them all or
        // they would pass the queue's size bound.
        bool Receive(const char* bytes, size_t count);

        const IntrusivePtr<BaseFile>& GetData() const { return target_; }
        const std::string& GetUrl() const { return url_; }
        int64_t GetUserData() const { return userData_; }
        int32_t GetReceived() const { return received_; }
        int32_t GetExpected() const { return expected_; }
        long GetFileTime() const { return fileTime_; }
        void* GetHandle() const { return handle_; }

    private:
        friend class DownloadManager;
        int64_t userData_;
        std::string url_;
        int32_t received_ = 0;
        int32_t expected_ = 0;  // the Content-Length of the HEAD answer, 0 when unknown
        long fileTime_ = -1;
        IntrusivePtr<BaseFile> target_;
        void* handle_ = nullptr;  // the easy handle while the transfer runs
        void* multi_ = nullptr;   // the multi handle it was added to
        DownloadManager* owner_ = nullptr;
        int64_t startedAtMs_ = 0;  // the core's clock when the transfer started
        bool tooLarge_ = false;    // bytes were refused at the size bound
    };
    using ItemPtr = IntrusivePtr<Item>;

    // Creates the multi handle and adds the task "DownloadManager" (every 100 ms)
    // to the core's task list; every transfer it queues keeps to the limits.
    explicit DownloadManager(const QueueLimits& limits = QueueLimits());
    ~DownloadManager() override;
    DownloadManager(const DownloadManager&) = delete;
    DownloadManager& operator=(const DownloadManager&) = delete;

    // Queues a download of url into target; true only when it was queued: the
    // url is not queued already, its HEAD answered 200 (or known tells its
    // answers) and the transfer started. Every queued download ends in
    // DownloadSucceeded or DownloadFailed.
    bool Add(const std::string& url, const IntrusivePtr<BaseFile>& target, int64_t userData,
             const UrlInfo* known = nullptr);
    // One pass: libcurl moves every transfer as far as it can without waiting,
    // then the ended ones and those past their time are reported and leave the queue.
    void Update();
    const QueueLimits& GetLimits() const { return limits_; }
    // The queued downloads and the sums of their received and expected bytes.
    void GetTotals(int& count, int& received, int& expected) const;
    ItemPtr FindByUrl(const std::string& url) const;
    ItemPtr FindByHandle(const void* handle) const;

    // libcurl's write function of the queued transfers; the key is the item,
    // which keeps its transfer only while it lives.
    static size_t WriteCallback(char* data, size_t size, size_t count, void* key);

    sigslot::signal1<Item&> DownloadSucceeded;  // the whole body arrived with status 200
    sigslot::signal1<Item&> DownloadProgress;   // data arrived
    // libcurl's code: 78 for a status other than 200, 28 past the time bound, 63 past the size bound.
    sigslot::signal2<Item&, int> DownloadFailed;

private:
    void Finish(const ItemPtr& item, int code);
    // Ends, as timed out, the transfers that ran past their time.
    void EndOverdue();

    QueueLimits limits_;
    std::list<ItemPtr> items_;
    void* multi_ = nullptr;
    TaskPtr task_;
};
