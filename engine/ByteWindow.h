#pragma once
// Bytes of a file by offset, through one buffer: a walk over many small
// pieces of a file (picture chunks and segments) costs a read per window, not
// one per piece, and never holds more than a window and the largest piece.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/BaseFile.h"

class ByteWindow {
public:
    // Far enough for every JPEG segment (at most 64 KiB each) to come in one read.
    static constexpr int32_t kWindowSize = 1 << 17;

    explicit ByteWindow(BaseFile& file) : file_(file), size_(std::max(file.GetSize(), 0)) {}

    int32_t FileSize() const { return size_; }
    // count bytes from offset, or null when the file ends before them.
    const uint8_t* At(int64_t offset, int32_t count)
    {
        if (offset < 0 || count < 0 || offset + count > size_) return nullptr;
        if (offset < start_ || offset + count > start_ + static_cast<int64_t>(bytes_.size())) {
            start_ = offset;
            bytes_.resize(static_cast<size_t>(std::min<int64_t>(std::max(count, kWindowSize), size_ - offset)));
            if (file_.Seek(static_cast<int32_t>(offset), BaseFile::kFromStart) != offset ||
                file_.Read(bytes_.data(), static_cast<int32_t>(bytes_.size())) != static_cast<int32_t>(bytes_.size())) {
                bytes_.clear();
                return nullptr;
            }
        }
        return bytes_.data() + (offset - start_);
    }
    // The bytes from offset to the end of the window that holds it (a new
    // window when none does), and their count; null at the file's end. A
    // forward walk through it reads each byte of the file once.
    const uint8_t* From(int64_t offset, int32_t& count)
    {
        count = 0;
        if (offset < 0 || offset >= size_) return nullptr;
        const int64_t end = start_ + static_cast<int64_t>(bytes_.size());
        if (offset < start_ || offset >= end) {
            if (!At(offset, static_cast<int32_t>(std::min<int64_t>(kWindowSize, size_ - offset)))) return nullptr;
        }
        count = static_cast<int32_t>(start_ + static_cast<int64_t>(bytes_.size()) - offset);
        return bytes_.data() + (offset - start_);
    }

private:
    BaseFile& file_;
    int32_t size_;
    int64_t start_ = 0;
    std::vector<uint8_t> bytes_;
};

inline uint32_t ReadBE16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 8 | p[1]; }
inline uint32_t ReadBE32(const uint8_t* p) { return ReadBE16(p) << 16 | ReadBE16(p + 2); }
