#pragma once
// The processor time one picture's decode may take, counted on the decoding
// thread's own clock from the decode's start: a busy machine slows a decode
// in wall time but not in the time its thread runs, so it refuses no sound
// picture. The picture check's charge forecasts the decode before it starts;
// this bounds what the decode really does, for pictures whose data costs more
// than the charge's counts weigh (arithmetic-coded coefficients that keep the
// decoder's contexts busy, image data of empty deflate blocks). The decoders
// ask between small steps of their work and stop once it is spent.
//
// Half a second: the slowest sound picture, a 2048 x 2048 Huffman JPEG of
// noise at quality 100 in the standard progressive script, takes 0.1 to
// 0.36 s of its thread's time in the Release build on a machine loaded with
// builds (picture_benchmark prints such figures), while the pictures that
// cost far more than their counts weigh take 0.6 s (890 x 290) to 3.5 s
// (2048 x 2048); and a frame that decodes one picture stays well under the
// second that reads as a hang. A sanitizer build runs the same decodes two to
// three times as long (its allocator, its checks of every memset and memcpy
// the libraries make): its budget is three times as long.
#include <cstdint>

class DecodeBudget {
public:
#if defined(__SANITIZE_ADDRESS__)
    static constexpr int64_t kSlowdown = 3;
#else
    static constexpr int64_t kSlowdown = 1;
#endif
    static constexpr int64_t kDefaultNs = 500'000'000 * kSlowdown;

    // Starts counting now, on the calling thread.
    explicit DecodeBudget(int64_t limitNs = kDefaultNs);

    // True once the thread has used more than the limit since the start; the
    // first such answer stops counting, and Spent stays true.
    bool Spent();
    bool WasSpent() const { return spent_; }
    // Processor time used up to the last question, in milliseconds.
    int64_t UsedMs() const { return usedNs_ / 1'000'000; }
    int64_t LimitMs() const { return limitNs_ / 1'000'000; }

private:
    int64_t limitNs_;
    int64_t startNs_;
    int64_t usedNs_ = 0;
    bool spent_ = false;
};
