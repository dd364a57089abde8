#include "launcher/PostManager.h"

#include <boost/filesystem.hpp>

#include <cctype>

#include "core/BaseFile.h"
#include "core/Constants.h"
#include "core/Core.h"
#include "core/Directory.h"
#include "core/Log.h"
#include "core/MD5.h"
#include "core/ServerEndpoints.h"
#include "core/Singleton.h"
#include "core/TextUtils.h"
#include "engine/PictureCost.h"
#include "launcher/CacheFileTime.h"
#include "launcher/NewsFeed.h"
#include "launcher/PictureBudget.h"
#include "platform/CharCase.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"

namespace {

constexpr size_t kMaxExtensionLength = 8;
// A server picture's side beyond this would cost the launcher far more than it
// weighs: its header decides the surface's size. The post area is 890 x 290;
// a picture of 2048 a side fits the pictures' budget alone.
constexpr uint32_t kMaxPictureSide = 2048;

bool IsFolder(const std::string& path)
{
    uint32_t error = 0;
    const uint32_t attributes = platform::Files().GetAttributes(path, &error);
    return attributes != platform::kInvalidFileAttributes && (attributes & platform::kAttributeDirectory) != 0;
}

// The folder, created with its parents when missing.
bool MakeFolder(const std::string& folder)
{
    if (folder.empty()) return false;
    if (IsFolder(folder)) return true;
    const platform::NativePath native = platform::ResolveNative(folder);
    if (native.error) {
        LOG_WARNING << "PostManager::LoadPosts: unable to save " << folder;
        return false;
    }
    boost::system::error_code ec;
    boost::filesystem::create_directories(native.path, ec);
    return IsFolder(folder);
}

// Two cache paths name one file when they differ in letter case only, as the
// file system matches names (two addresses that differ in case only give
// such names: the MD5 of the lower-cased address, the extension as it is).
bool SameFile(const std::string& a, const std::string& b) { return platform::EqualNoCase(a, b); }

bool StartsWithNoCase(const std::string& text, const std::string& prefix)
{
    return ToLower(text.substr(0, prefix.size())) == prefix;
}

// A file whole into memory; null when it cannot be read. The saved feed is
// held to the bound of the answer it was saved from.
IntrusivePtr<BaseFile> ReadSavedFeed(const std::string& path)
{
    File file;
    if (!file.Open(path, File::kRead)) return IntrusivePtr<BaseFile>();
    if (file.GetSize() > kNewsFeedMaxBytes) {
        LOG_WARNING << "PostManager::LoadPosts: the saved feed is refused, it holds more than "
                    << kNewsFeedMaxBytes << " bytes: " << path;
        return IntrusivePtr<BaseFile>();
    }
    IntrusivePtr<MemoryFile> data(new MemoryFile(0));
    data->ReadFrom(file, file.GetSize());
    return data;
}

// The feed replaces the saved copy whole or not at all: written beside it, then
// renamed over it.
void SaveFeed(const std::string& path, MemoryFile& feed)
{
    const std::string fresh = path + ".new";
    bool written = false;
    {
        File file;
        if (file.Open(fresh, File::kWriteNew)) {
            written = file.Write(feed.GetData(), feed.GetSize()) == feed.GetSize();
            written = file.Close() && written;
        }
    }
    if (written && platform::Files().MoveFile(fresh, path, true) == 0) return;
    LOG_WARNING << "PostManager::LoadPosts: unable to save " << path;
    platform::Files().DeleteFile(fresh);
}

}  // namespace

PostManager::Settings& PostManager::DefaultSettings()
{
    static Settings settings{Constants::kServerBase, ServerEndpoints::kNewsFeed, 1251};
    return settings;
}

PostManager::PostManager() : PostManager(*Singleton<DownloadManager>::Instance(), DefaultSettings()) {}

PostManager::PostManager(DownloadManager& downloads, const Settings& settings)
    : downloads_(downloads), settings_(settings), pictureChecks_(kMaxPictureSide)
{
    downloads_.DownloadSucceeded.connect(this, &PostManager::OnImageDownloaded);
    downloads_.DownloadFailed.connect(this, &PostManager::OnImageDownloadFailed);
    LoadPosts();
}

PostManager::~PostManager() = default;

bool PostManager::LoadPosts()
{
    loaded_ = true;
    const std::string folder = ToLower(Singleton<Core>::Instance()->storagePath);
    const bool cacheUsable = MakeFolder(folder);
    const std::string cachePath = JoinPath(folder, Constants::kNewsCacheFile);

    std::vector<Post> parsed;
    NewsFeedCounts counts;
    bool haveFeed = false;
    IntrusivePtr<MemoryFile> downloaded(new MemoryFile(0));
    // A longer answer fails as any failed download does: the saved copy serves.
    if (DownloadManager::GetUrlFile(settings_.feedUrl, downloaded.get(), 0, kNewsFeedMaxBytes)) {
        LOG_INFO << "* Banner loaded.";
        LOG_INFO << "Banner codepage: " << settings_.codePage;
        haveFeed = ParseNewsFeed(downloaded, settings_.codePage, parsed, counts);
        if (haveFeed)
            SaveFeed(cachePath, *downloaded);
        else
            LOG_WARNING << "PostManager::LoadPosts: the downloaded feed is no XML document; the saved copy stays";
    }
    if (!haveFeed) {
        IntrusivePtr<BaseFile> saved = ReadSavedFeed(cachePath);
        if (saved) {
            LOG_INFO << "Banner codepage: " << settings_.codePage;
            haveFeed = ParseNewsFeed(saved, settings_.codePage, parsed, counts);
        }
    }
    if (!haveFeed) {
        LOG_ERROR << "PostManager::LoadPosts failed: invalid XML data loaded";
        return false;
    }

    posts_ = std::move(parsed);
    feedPostCount_ = counts.posts;
    if (counts.posts > posts_.size())
        LOG_INFO << "PostManager::LoadPosts: posts left out beyond the first "
                 << static_cast<uint64_t>(posts_.size()) << ": " << static_cast<uint64_t>(counts.posts - posts_.size());
    if (counts.textBytesLeftOut > 0)
        LOG_INFO << "PostManager::LoadPosts: bytes of titles and summaries left out beyond what their captions show: "
                 << counts.textBytesLeftOut;
    imageFiles_.assign(posts_.size(), IntrusivePtr<BaseFile>());
    picturesCached_ = cacheUsable;
    if (cacheUsable) {
        FetchBackgrounds(folder);
        RefuseOversizedCachedPictures();
    }
    UpdateLoaded();
    return true;
}

void PostManager::FetchBackgrounds(const std::string& folder)
{
    // Per post: its picture's file is current, or its download is queued.
    std::vector<bool> fileTaken(posts_.size(), false);
    for (size_t i = 0; i < posts_.size(); ++i) {
        Post& post = posts_[i];
        post.url = GetAbsoluteUrl(post.url);
        if (post.background.empty()) continue;
        const std::string imageUrl = GetAbsoluteUrl(post.background);
        post.background = JoinPath(folder, GetImageCacheName(imageUrl));

        DownloadManager::UrlInfo info;
        if (!DownloadManager::GetUrlInfo(imageUrl, info.size, info.fileTime)) continue;
        post.imageFileTime = info.fileTime;
        // Two posts with one picture file: the first post's copy serves both,
        // also when their addresses differ in case and the server's copies
        // in time.
        bool sharedWithEarlier = false;
        for (size_t j = 0; j < i; ++j)
            sharedWithEarlier = sharedWithEarlier || (fileTaken[j] && SameFile(posts_[j].background, post.background));
        if (sharedWithEarlier) continue;
        fileTaken[i] = true;
        if (FileExists(post.background) && info.fileTime >= 0 && GetCacheFileTime(post.background) == info.fileTime)
            continue;  // the cached copy is current

        IntrusivePtr<File> file(new File());
        if (!file->Open(post.background, File::kWriteNew)) {
            fileTaken[i] = false;
            continue;
        }
        if (downloads_.Add(imageUrl, file, static_cast<int64_t>(i), &info)) {
            post.imagePending = true;
            imageFiles_[i] = file;
        } else {
            file->Close();
            platform::Files().DeleteFile(post.background);
            fileTaken[i] = false;
        }
    }
}

void PostManager::RefuseOversizedCachedPictures()
{
    for (const Post& post : posts_) {
        if (post.background.empty() || post.imagePending || !FileExists(post.background)) continue;
        // A file still being downloaded is checked once it has arrived.
        bool downloading = false;
        for (const Post& other : posts_)
            downloading = downloading || (other.imagePending && SameFile(other.background, post.background));
        if (!downloading && !IsPictureAcceptable(post.background)) platform::Files().DeleteFile(post.background);
    }
}

bool PostManager::IsPictureAcceptable(const std::string& path)
{
    const PictureCost cost = pictureChecks_.Of(path);
    if (cost.Fits()) return true;
    const PictureHeader& header = cost.header;
    switch (cost.refusal) {
    case PictureCost::Refusal::kNone:
    case PictureCost::Refusal::kUnreadable:
        LOG_WARNING << "PostManager: picture refused, no header that can be read: " << path;
        break;
    case PictureCost::Refusal::kTooLarge:
        LOG_WARNING << "PostManager: picture refused, it claims " << header.width << " x " << header.height
                    << " pixels (at most " << kMaxPictureSide << " a side): " << path;
        break;
    case PictureCost::Refusal::kDataShort:
        LOG_WARNING << "PostManager: picture refused, it claims " << header.width << " x " << header.height
                    << " pixels but holds less data: " << path;
        break;
    case PictureCost::Refusal::kUnknownLayout:
        LOG_WARNING << "PostManager: picture refused, its pixels are of no known size: " << path;
        break;
    case PictureCost::Refusal::kAncillaryChunks:
        LOG_WARNING << "PostManager: picture refused, its chunks beside the picture hold more than "
                    << PictureCost::kMaxAncillaryBytes << " bytes: " << path;
        break;
    case PictureCost::Refusal::kImageDataLong:
        LOG_WARNING << "PostManager: picture refused, its image data is longer than any encoder makes of its rows ("
                    << cost.imageDataBytes << " bytes): " << path;
        break;
    case PictureCost::Refusal::kTooManyScans:
        LOG_WARNING << "PostManager: picture refused, it has more than " << PictureCost::kMaxScans
                    << " scans: " << path;
        break;
    case PictureCost::Refusal::kSlowDecode:
        LOG_WARNING << "PostManager: picture refused, decoding it would take too long (charged "
                    << cost.jpegDecode.Units() << " units, at most " << JpegDecodeCharge::kMaxUnits << "): " << path;
        break;
    case PictureCost::Refusal::kCutShort:
        LOG_WARNING << "PostManager: picture refused, the file ends before its picture does: " << path;
        break;
    }
    return false;
}

void PostManager::KeepPicturesWithinBudget()
{
    PictureBudget budget;
    for (const Post& post : posts_) {
        if (post.background.empty() || !FileExists(post.background)) continue;
        const PictureCost cost = pictureChecks_.Of(post.background);
        const uint64_t left = budget.Left();
        if (budget.Take(ToLower(post.background), cost)) continue;
        LOG_WARNING << "PostManager: picture refused, past the pictures' budget: it needs " << cost.peakBytes
                    << " bytes, " << left << " of " << budget.Total() << " are left: " << post.background;
        // As a failed download: the post is shown without its picture.
        platform::Files().DeleteFile(post.background);
    }
}

void PostManager::UpdateLoaded()
{
    loaded_ = true;
    for (const Post& post : posts_)
        if (post.imagePending) loaded_ = false;
    // Every picture is here: those the posts show together fit one budget.
    if (loaded_ && picturesCached_) KeepPicturesWithinBudget();
}

int32_t PostManager::PendingPostOf(const DownloadManager::Item& item) const
{
    const int64_t index = item.GetUserData();
    if (index < 0 || index >= static_cast<int64_t>(posts_.size())) return -1;
    // Other users of the queue may pass the same numbers: only our own file counts.
    if (!posts_[index].imagePending || imageFiles_[index] != item.GetData()) return -1;
    return static_cast<int32_t>(index);
}

int32_t PostManager::EndImageDownload(const DownloadManager::Item& item)
{
    const int32_t index = PendingPostOf(item);
    if (index < 0) return -1;
    posts_[index].imagePending = false;
    imageFiles_[index]->Close();
    imageFiles_[index] = nullptr;
    return index;
}

void PostManager::OnImageDownloaded(DownloadManager::Item& item)
{
    const int32_t index = EndImageDownload(item);
    if (index < 0) return;
    const Post& post = posts_[index];
    if (!IsPictureAcceptable(post.background)) {
        // As a failed download: the post is shown without its picture.
        platform::Files().DeleteFile(post.background);
    } else if (post.imageFileTime >= 0) {
        // The next start finds the cache current.
        SetCacheFileTime(post.background, post.imageFileTime);
        pictureChecks_.KeepAnswer(post.background);
    }
    UpdateLoaded();
}

void PostManager::OnImageDownloadFailed(DownloadManager::Item& item, int)
{
    const int32_t index = EndImageDownload(item);
    if (index < 0) return;
    // The post is shown without its picture.
    platform::Files().DeleteFile(posts_[index].background);
    UpdateLoaded();
}

int32_t PostManager::GetFieldIndex(const std::string& tag) { return NewsFeedFieldIndex(tag); }

std::string PostManager::GetImageCacheName(const std::string& url)
{
    if (url.empty()) return std::string();
    std::string name = MD5().Hash(ToLower(url));
    // The path's last segment: after the host, before a query or a fragment.
    const size_t end = url.find_first_of("?#");
    const std::string beforeQuery = url.substr(0, end);
    size_t pathStart = 0;
    const size_t scheme = beforeQuery.find("://");
    if (scheme != std::string::npos) {
        pathStart = beforeQuery.find('/', scheme + 3);
        if (pathStart == std::string::npos) return name;
    }
    const std::string path = beforeQuery.substr(pathStart);
    const size_t slash = path.find_last_of("/\\");
    const std::string segment = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = segment.rfind('.');
    if (dot == std::string::npos) return name;
    const std::string extension = segment.substr(dot + 1);
    if (extension.empty() || extension.size() > kMaxExtensionLength) return name;
    for (char c : extension)
        if (!std::isalnum(static_cast<unsigned char>(c))) return name;
    return name + "." + extension;
}

std::string PostManager::GetAbsoluteUrl(const std::string& siteBase, const std::string& url)
{
    if (url.empty()) return std::string();
    if (StartsWithNoCase(url, "http:") || StartsWithNoCase(url, "https:") || StartsWithNoCase(url, "www."))
        return url;
    const size_t start = url.find_first_not_of('/');
    return siteBase + "/" + (start == std::string::npos ? std::string() : url.substr(start));
}
