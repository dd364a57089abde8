#pragma once
// The update server's requests: the build's base address followed by a path.
// Built at compile time, so they are usable from any static initialiser.
#include <array>
#include <cstddef>

#include "BuildSettings.h"
#include "core/Constants.h"

namespace ServerEndpoints {
namespace detail {

template <std::size_t A, std::size_t B>
constexpr std::array<char, A + B - 1> Join(const char (&a)[A], const char (&b)[B])
{
    std::array<char, A + B - 1> joined{};
    for (std::size_t i = 0; i + 1 < A; ++i) joined[i] = a[i];
    for (std::size_t i = 0; i < B; ++i) joined[A - 1 + i] = b[i];
    return joined;
}

template <std::size_t A, std::size_t B>
constexpr std::array<char, A + B - 1> Join(const std::array<char, A>& a, const char (&b)[B])
{
    std::array<char, A + B - 1> joined{};
    for (std::size_t i = 0; i + 1 < A; ++i) joined[i] = a[i];
    for (std::size_t i = 0; i < B; ++i) joined[A - 1 + i] = b[i];
    return joined;
}

inline constexpr auto kAgentUpdateFolder = Join(BuildSettings::kServerBase, "/static/build/agent/");
inline constexpr auto kAgentFileList = Join(kAgentUpdateFolder, Constants::kAgentFileListName);
inline constexpr auto kLauncherTorrent = Join(BuildSettings::kServerBase, "/static/build/agv2launcher.torrent");
inline constexpr auto kGameFilesTorrent = Join(BuildSettings::kServerBase, "/static/build/agv2windows.torrent");
inline constexpr auto kGameDataTorrent = Join(BuildSettings::kServerBase, "/static/build/agv2data.torrent");
inline constexpr auto kBuildSuccessMarker = Join(BuildSettings::kServerBase, "/static/build/agv2.success");
inline constexpr auto kNewsFeed = Join(BuildSettings::kServerBase, Constants::kNewsFeedPath);
inline constexpr auto kCrashReport = Join(BuildSettings::kServerBase, "/bugs/crash/");
inline constexpr auto kTracking = Join(BuildSettings::kServerBase, Constants::kTrackingPath);

}  // namespace detail

// The agent's self-update folder and its file list.
inline constexpr const char* kAgentUpdateFolder = detail::kAgentUpdateFolder.data();
inline constexpr const char* kAgentFileList = detail::kAgentFileList.data();
// The three torrents the launcher asks for, in turn.
inline constexpr const char* kLauncherTorrent = detail::kLauncherTorrent.data();
inline constexpr const char* kGameFilesTorrent = detail::kGameFilesTorrent.data();
inline constexpr const char* kGameDataTorrent = detail::kGameDataTorrent.data();
// Appended to a torrent URL: its info-hash as 40 hex characters, and the
// zlib-compressed torrent file.
inline constexpr const char kTorrentHashSuffix[] = ".hash";
inline constexpr const char kTorrentFileSuffix[] = ".z";
// Present (HEAD answers 200) while the current build may be played.
inline constexpr const char* kBuildSuccessMarker = detail::kBuildSuccessMarker.data();
inline constexpr const char* kNewsFeed = detail::kNewsFeed.data();
// Multipart POST with the parts "dump", "email" and "user_id".
inline constexpr const char* kCrashReport = detail::kCrashReport.data();
// Followed by the tracking parts.
inline constexpr const char* kTracking = detail::kTracking.data();

}  // namespace ServerEndpoints
