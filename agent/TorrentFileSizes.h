#pragma once
// A torrent's files hold the torrent's bytes and nothing after them. A check
// hashes only the bytes the torrent lists, so a file grown past its size (bytes
// appended, or an older, longer version under a torrent whose file is now
// shorter) would pass it and keep its tail: such a file is cut back.
#include <cstdint>
#include <string>
#include <vector>

#include "agent/FileFault.h"
#include "platform/TargetFolder.h"

struct TorrentFileSize {
    std::string path;  // below the target, as the torrent lists it ("name\sub\file")
    int64_t size = 0;  // in the torrent
};

// Cuts each of the files that is longer than its size back to it, in the
// target the session writes into (an item's folder), through the same
// refusal as the agent's other writes there (ElevatedWriteRefusal, whose line
// starts with context) and following no link below the target. True when
// every file stands there with exactly its size; a shorter or missing file,
// one that could not be cut, or a refusal give false. Files the torrent does
// not list are left alone. On false, fault (when given) names the first file
// that does not fit and the error of the call that failed on it (13 for a
// file that is there but shorter); a refusal leaves it empty.
bool FitToTorrentSizes(const char* context, const platform::TargetFolder& target,
                       const std::vector<TorrentFileSize>& files, FileFault* fault = nullptr);
