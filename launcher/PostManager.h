#pragma once
// The launcher's news posts: the feed from the update server, kept as
// "banner.xml" in the storage folder (the saved copy serves when the download
// fails), parsed into posts, and each post's background image fetched into a
// cache named after the image's URL, fetched again only when the server's copy
// has another modification time. Loaded once, when the manager is made.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/DownloadManager.h"
#include "core/sigslot.h"
#include "launcher/PictureChecks.h"
#include "launcher/Post.h"

class PostManager : public sigslot::has_slots {
public:
    struct Settings {
        std::string siteBase;  // completes relative URLs; no trailing slash
        std::string feedUrl;
        int32_t codePage = 1251;  // the current language's: the texts are converted into it
    };
    // The build's server and feed, code page 1251 until the start-up names the
    // language's (before the manager is first used).
    static Settings& DefaultSettings();

    // Through Singleton<PostManager>: the default settings and the queue's singleton.
    PostManager();
    PostManager(DownloadManager& downloads, const Settings& settings);
    ~PostManager() override;
    PostManager(const PostManager&) = delete;
    PostManager& operator=(const PostManager&) = delete;

    bool LoadPosts();
    // No background download is pending.
    bool IsLoaded() const { return loaded_; }
    void UpdateLoaded();
    // The feed's first posts (see kNewsFeedMaxPosts).
    const std::vector<Post>& GetPosts() const { return posts_; }
    // How many posts the feed held, those left out included.
    size_t GetFeedPostCount() const { return feedPostCount_; }

    // 0 background, 1 title, 2 summary, 3 url, 4 comments, 5 when; -1 otherwise.
    static int32_t GetFieldIndex(const std::string& tag);
    // The MD5 of the lower-cased url, followed by the extension of the url's
    // path when it is 1 to 8 letters or digits: a plain name in the cache folder.
    static std::string GetImageCacheName(const std::string& url);
    // "http:" and "https:" (any case) and "www." addresses stay as they are; any
    // other becomes the site's address, one "/" and the url without its leading ones.
    static std::string GetAbsoluteUrl(const std::string& siteBase, const std::string& url);
    std::string GetAbsoluteUrl(const std::string& url) const { return GetAbsoluteUrl(settings_.siteBase, url); }

    void OnImageDownloaded(DownloadManager::Item& item);
    void OnImageDownloadFailed(DownloadManager::Item& item, int code);

private:
    void FetchBackgrounds(const std::string& folder);
    // A server picture is refused (its file deleted, as after a failed
    // download) when its header cannot be read, claims too large a size, or
    // its file holds what would make the decoder keep or do far more.
    void RefuseOversizedCachedPictures();
    bool IsPictureAcceptable(const std::string& path);
    // Refuses, in the posts' order, the pictures past the budget of those shown together.
    void KeepPicturesWithinBudget();
    // The post whose pending background download this is, or -1.
    int32_t PendingPostOf(const DownloadManager::Item& item) const;
    // Closes the post's cache file at the end of its download; the post, or -1.
    int32_t EndImageDownload(const DownloadManager::Item& item);

    DownloadManager& downloads_;
    Settings settings_;
    std::vector<Post> posts_;
    size_t feedPostCount_ = 0;
    std::vector<IntrusivePtr<BaseFile>> imageFiles_;  // per post: the cache file being filled
    bool loaded_ = true;
    bool picturesCached_ = false;  // the backgrounds name files of the picture cache
    PictureChecks pictureChecks_;  // one check per picture file, while it stays unchanged
};
