#pragma once
// zlib inflate with a ceiling on the output: compressed input from the network
// (datagram payloads, ".z" torrents, self-update files) can expand a thousandfold,
// so every caller states how much output its use can possibly need.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class BaseFile;

// Results, zlib-style: 0 success, negative failures.
constexpr int kInflateOk = 0;
constexpr int kInflateTargetRefused = -1;  // the sink took fewer bytes than offered
constexpr int kInflateDataError = -3;      // corrupt, truncated, or asks for a preset dictionary
constexpr int kInflateMemoryError = -4;
constexpr int kInflateTooLarge = -7;       // the output would pass the limit

// Output ceilings fitting each use.
constexpr size_t kDatagramInflateLimit = 1u << 20;        // payloads are at most 20000 bytes
constexpr size_t kTorrentInflateLimit = 32u << 20;        // a torrent file is a few MB
constexpr size_t kSelfUpdateInflateLimit = 256u << 20;    // the agent's own files

// Receives the inflated bytes piece by piece; false refuses them.
using InflateSink = std::function<bool(const uint8_t* bytes, size_t count)>;

// Inflates one zlib stream (bytes after its end are ignored). At most `limit`
// bytes reach the sink; a stream that would produce more fails with kInflateTooLarge.
int InflateBounded(const void* data, size_t size, size_t limit, const InflateSink& sink);

// The same into a buffer, which is replaced (emptied on failure).
int InflateBounded(const void* data, size_t size, size_t limit, std::vector<uint8_t>& out);
int InflateBounded(const void* data, size_t size, size_t limit, std::string& out);

// The same into a stream, written at its position; a stream that stores fewer
// bytes than offered gives kInflateTargetRefused.
int InflateBounded(const void* data, size_t size, size_t limit, BaseFile& target);
