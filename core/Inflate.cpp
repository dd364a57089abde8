/*
 * Decompresses a zlib stream in pieces of at most 64 KB and stops as soon as the output would pass
 * the caller's limit. The sink overload holds the only decoding loop; the vector, string and
 * BaseFile overloads wrap their target in a sink and pass its result code on. Pieces are delivered
 * as they are decoded, so a sink or file may already hold part of the output when a later piece
 * fails.
 */
#include "core/Inflate.h"

#include <zlib.h>

#include "core/BaseFile.h"

#include <algorithm>
#include <climits>

namespace {

constexpr size_t kChunk = 64 * 1024;

// zlib counts in uInt: feed huge inputs in pieces it can take.
uInt ClampToUInt(size_t n) { return static_cast<uInt>(std::min<size_t>(n, UINT_MAX)); }

}  // namespace

int InflateBounded(const void* data, size_t size, size_t limit, const InflateSink& sink)
{
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return kInflateMemoryError;

    const auto* input = static_cast<const uint8_t*>(data);
    // A null data pointer counts as empty input and ends as kInflateDataError.
    size_t inputLeft = data ? size : 0;
    size_t produced = 0;
    uint8_t buffer[kChunk];
    int result = kInflateDataError;  // input that ends before the stream's end

    while (true) {
        if (stream.avail_in == 0 && inputLeft > 0) {
            stream.next_in = const_cast<Bytef*>(input);
            stream.avail_in = ClampToUInt(inputLeft);
            input += stream.avail_in;
            inputLeft -= stream.avail_in;
        }
        stream.next_out = buffer;
        stream.avail_out = kChunk;
        const int status = inflate(&stream, Z_NO_FLUSH);
        const size_t got = kChunk - stream.avail_out;
        // Checked before the sink sees the piece. produced never exceeds limit, so the subtraction
        // cannot wrap. With limit 100000 and 65536 produced, a piece of 40000 is over the 34464
        // left and is refused whole.
        if (got > limit - produced) {
            result = kInflateTooLarge;
            break;
        }
        if (got > 0 && !sink(buffer, got)) {
            result = kInflateTargetRefused;
            break;
        }
        produced += got;
        // Tested after delivery because the call that reports the end can also return the last
        // bytes.
        if (status == Z_STREAM_END) {
            result = kInflateOk;
            break;
        }
        if (status == Z_NEED_DICT || status == Z_DATA_ERROR || status == Z_STREAM_ERROR) {
            result = kInflateDataError;
            break;
        }
        if (status == Z_MEM_ERROR) {
            result = kInflateMemoryError;
            break;
        }
        // Z_BUF_ERROR or Z_OK without progress: only more input can help.
        if (got == 0 && stream.avail_in == 0 && inputLeft == 0) {
            result = kInflateDataError;
            break;
        }
    }
    inflateEnd(&stream);
    return result;
}

namespace {

template <class Buffer>
int InflateInto(const void* data, size_t size, size_t limit, Buffer& out)
{
    out.clear();
    const int result = InflateBounded(data, size, limit, [&out](const uint8_t* bytes, size_t count) {
        out.insert(out.end(), bytes, bytes + count);
        return true;
    });
    // Pieces appended before the failure must not pass for a complete result.
    if (result != kInflateOk) out.clear();
    return result;
}

}  // namespace

int InflateBounded(const void* data, size_t size, size_t limit, std::vector<uint8_t>& out)
{
    return InflateInto(data, size, limit, out);
}

int InflateBounded(const void* data, size_t size, size_t limit, std::string& out)
{
    return InflateInto(data, size, limit, out);
}

int InflateBounded(const void* data, size_t size, size_t limit, BaseFile& target)
{
    return InflateBounded(data, size, limit, [&target](const uint8_t* bytes, size_t count) {
        // count is at most kChunk, so it fits int32_t.
        return target.Write(bytes, static_cast<int32_t>(count)) == static_cast<int32_t>(count);
    });
}
