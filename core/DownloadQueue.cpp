// The launcher's queue of asynchronous downloads on libcurl's multi interface.
#include <curl/curl.h>

#include <limits>
#include <vector>

#include "core/Clock.h"
#include "core/Core.h"
#include "core/CurlOptions.h"
#include "core/DownloadManager.h"
#include "core/Log.h"
#include "core/LoggedText.h"
#include "core/Singleton.h"
#include "core/TextUtils.h"

namespace {

constexpr int64_t kUpdateIntervalMs = 100;

// Drives one manager; the manager takes it off the task list when it goes.
class DownloadManagerTask : public Task {
public:
    explicit DownloadManagerTask(DownloadManager& manager) : Task("DownloadManager"), manager_(manager) {}
    void Update() override { manager_.Update(); }

private:
    DownloadManager& manager_;
};

// The core's clock read afresh, not the task list's time of its last pass:
// the queue's passes may run outside the task list.
int64_t NowMs() { return TicksToMs(GetPerformanceCounter()); }

int32_t AddClamped(int32_t a, int32_t b)
{
    const int64_t sum = static_cast<int64_t>(a) + b;
    return sum > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(sum);
}

}  // namespace

// --- DownloadManager::Item ------------------------------------------------------

DownloadManager::Item::Item(const std::string& url, const IntrusivePtr<BaseFile>& target, int64_t userData)
    : userData_(userData), url_(url), target_(target)
{
}

DownloadManager::Item::~Item() { Detach(); }

bool DownloadManager::Item::Start(DownloadManager& owner, void* multi, const UrlInfo* known)
{
    UrlInfo info;
    if (known) {
        info = *known;
    } else if (!DownloadManager::GetUrlInfo(url_, info.size, info.fileTime)) {
        return false;  // it logged why
    }
    expected_ = info.size > 0 ? info.size : 0;
    fileTime_ = info.fileTime;

    CURL* curl = curl_easy_init();
    int code = CURLE_FAILED_INIT;
    if (curl) {
        ApplyCommonCurlOptions(curl, EscapeSpaces(url_), DownloadManager::GetStallLimits());
        curl_easy_setopt(curl, CURLOPT_HEADER, 0L);
        curl_easy_setopt(curl, CURLOPT_NOBODY, 0L);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &DownloadManager::WriteCallback);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, static_cast<void*>(this));
        // A reply that announces more than the size bound fails before its body.
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(owner.GetLimits().itemBytes));
        code = curl_multi_add_handle(static_cast<CURLM*>(multi), curl);
        if (code == CURLM_OK) {
            handle_ = curl;
            multi_ = multi;
            owner_ = &owner;
            startedAtMs_ = NowMs();
            return true;
        }
        curl_easy_cleanup(curl);
    }
    LOG_WARNING << "DownloadManager::Item::Start failed with code #" << static_cast<int32_t>(code)
                << ". Unable to download " << LoggedText(url_, kLoggedUrlBound);
    return false;
}

void DownloadManager::Item::Detach()
{
    if (!handle_) return;
    if (multi_) curl_multi_remove_handle(static_cast<CURLM*>(multi_), static_cast<CURL*>(handle_));
    curl_easy_cleanup(static_cast<CURL*>(handle_));
    handle_ = nullptr;
    multi_ = nullptr;
    owner_ = nullptr;
}

bool DownloadManager::Item::Receive(const char* bytes, size_t count)
{
    if (!target_ || count > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return false;
    // A reply without a length (or with a false one) stops at the size bound.
    if (owner_ && int64_t{received_} + static_cast<int64_t>(count) > owner_->GetLimits().itemBytes) {
        tooLarge_ = true;
        return false;
    }
    const int32_t wanted = static_cast<int32_t>(count);
    if (target_->Write(bytes, wanted) != wanted) return false;
    received_ = AddClamped(received_, wanted);
    return true;
}

// --- DownloadManager: the queue ----------------------------------------------------

DownloadManager::DownloadManager(const QueueLimits& limits) : limits_(limits)
{
    curl_global_init(CURL_GLOBAL_ALL);
    multi_ = curl_multi_init();
    task_ = new DownloadManagerTask(*this);
    Singleton<Core>::Instance()->GetTaskList().Add(task_, kUpdateIntervalMs);
}

DownloadManager::~DownloadManager()
{
    if (Singleton<Core>::Exists()) Singleton<Core>::Instance()->GetTaskList().Remove(task_);
    // A slot may still hold an item: its transfer goes now, while the multi
    // handle is alive, so that the item never touches it afterwards.
    for (const ItemPtr& item : items_) item->Detach();
    items_.clear();
    curl_multi_cleanup(static_cast<CURLM*>(multi_));
    curl_global_cleanup();
}

bool DownloadManager::Add(const std::string& url, const IntrusivePtr<BaseFile>& target, int64_t userData,
                          const UrlInfo* known)
{
    if (url.empty() || !target) {
        LOG_WARNING << "DownloadManager::Add failed: invalid parameters";
        return false;
    }
    if (FindByUrl(url)) {
        LOG_WARNING << "DownloadManager::Add failed: URL already added: " << LoggedText(url, kLoggedUrlBound);
        return false;
    }
    ItemPtr item(new Item(url, target, userData));
    if (!multi_ || !item->Start(*this, multi_, known)) return false;
    items_.push_back(item);
    LOG_INFO << "DownloadManager::Add: URL added: " << LoggedText(url, kLoggedUrlBound);
    return true;
}

void DownloadManager::Update()
{
    if (items_.empty()) return;
    // No wait here: libcurl does what its sockets allow now, the rest comes at
    // a later pass.
    int running = 0;
    const CURLMcode performed = curl_multi_perform(static_cast<CURLM*>(multi_), &running);
    if (performed != CURLM_OK)
        LOG_WARNING << "DownloadManager::Update: curl_multi_perform: " << static_cast<int32_t>(performed);

    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(static_cast<CURLM*>(multi_), &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        // The message is gone once its handle leaves the multi handle.
        CURL* handle = message->easy_handle;
        CURLcode result = message->data.result;
        ItemPtr item = FindByHandle(handle);
        if (!item) continue;
        if (result == CURLE_OK) {
            // An error page is no body.
            long status = 0;
            result = curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
            if (result == CURLE_OK && status != 200) result = CURLE_REMOTE_FILE_NOT_FOUND;
        }
        if (result == CURLE_WRITE_ERROR && item->tooLarge_) result = CURLE_FILESIZE_EXCEEDED;
        Finish(item, static_cast<int>(result));
    }
    EndOverdue();
}

void DownloadManager::EndOverdue()
{
    const int64_t now = NowMs();
    std::vector<ItemPtr> overdue;
    for (const ItemPtr& item : items_)
        if (item->GetHandle() && now - item->startedAtMs_ >= limits_.itemTimeMs) overdue.push_back(item);
    // libcurl's own code for a transfer out of time.
    for (const ItemPtr& item : overdue) Finish(item, CURLE_OPERATION_TIMEDOUT);
}

void DownloadManager::Finish(const ItemPtr& item, int code)
{
    // Out of the queue before the slots run, so that a slot may queue the same
    // url again.
    items_.remove(item);
    item->Detach();
    if (code != CURLE_OK) {
        LOG_WARNING << "Download failed with code #" << static_cast<int32_t>(code)
                    << ". Url: " << LoggedText(item->GetUrl(), kLoggedUrlBound);
        DownloadFailed(*item, code);
    } else {
        LOG_INFO << "Download success: " << LoggedText(item->GetUrl(), kLoggedUrlBound);
        DownloadSucceeded(*item);
    }
}

void DownloadManager::GetTotals(int& count, int& received, int& expected) const
{
    count = 0;
    received = 0;
    expected = 0;
    for (const ItemPtr& item : items_) {
        ++count;
        received = AddClamped(received, item->GetReceived());
        expected = AddClamped(expected, item->GetExpected());
    }
}

DownloadManager::ItemPtr DownloadManager::FindByUrl(const std::string& url) const
{
    for (const ItemPtr& item : items_)
        if (item->GetUrl() == url) return item;
    return ItemPtr();
}

DownloadManager::ItemPtr DownloadManager::FindByHandle(const void* handle) const
{
    if (!handle) return ItemPtr();
    for (const ItemPtr& item : items_)
        if (item->GetHandle() == handle) return item;
    return ItemPtr();
}

size_t DownloadManager::WriteCallback(char* data, size_t size, size_t count, void* key)
{
    auto* item = static_cast<Item*>(key);
    const size_t total = size * count;
    if (total == 0) return 0;
    // Anything but the full count makes libcurl end the transfer with a write error.
    if (!item || !item->owner_ || !item->Receive(data, total)) return 0;
    item->owner_->DownloadProgress(*item);
    return total;
}
