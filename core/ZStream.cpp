/*
 * Runs zlib over whole BaseFile streams. Deflation pulls the source through a fixed input buffer
 * and drains zlib through a fixed output buffer into the target, so its buffers do not grow with
 * the source. Inflation instead reads the whole source into memory and leaves the decoding and the
 * output limit to InflateBounded.
 */
#include "core/ZStream.h"

#include "core/Inflate.h"

#include <zlib.h>

#include <vector>

namespace {

constexpr int32_t kChunk = 64 * 1024;
constexpr int32_t kSmallSource = 1024;

// Writes all of the bytes or reports -1.
int WriteAll(BaseFile& target, const Bytef* data, int32_t count)
{
    // A deflate call may produce nothing, as when zlib holds back a small input; that counts as
    // success.
    if (count <= 0) return 0;
    return target.Write(data, count) == count ? 0 : -1;
}

}  // namespace

int DeflateStream(const IntrusivePtr<BaseFile>& source, const IntrusivePtr<BaseFile>& target, int level)
{
    if (!source || !target) return Z_STREAM_ERROR;
    source->Seek(0, BaseFile::kFromStart);
    target->Seek(0, BaseFile::kFromStart);

    z_stream stream{};
    int rc = deflateInit(&stream, level);
    if (rc != Z_OK) return rc;

    const int32_t inputSize = source->GetSize() <= kSmallSource ? kSmallSource : kChunk;
    std::vector<Bytef> input(static_cast<size_t>(inputSize));
    std::vector<Bytef> output(kChunk);
    int result = 0;
    int flush = Z_NO_FLUSH;
    do {
        // Never ask past the end: a memory source logs such a read as an error.
        const int32_t left = source->GetSize() - source->GetPosition();
        int32_t got = left > 0 ? source->Read(input.data(), left < inputSize ? left : inputSize) : 0;
        if (got < 0) got = 0;
        // The last input has to go in with Z_FINISH. An empty source still makes one pass with no
        // input, so the target gets a complete, empty zlib stream.
        flush = source->IsEOF() || got == 0 ? Z_FINISH : Z_NO_FLUSH;
        stream.next_in = input.data();
        stream.avail_in = static_cast<uInt>(got);
        // A completely filled output buffer means zlib may hold more, so deflate runs again until
        // it leaves room. Only then may next_in be replaced.
        do {
            stream.next_out = output.data();
            stream.avail_out = kChunk;
            rc = deflate(&stream, flush);
            if (rc == Z_STREAM_ERROR) {
                result = Z_STREAM_ERROR;
                break;
            }
            int32_t produced = kChunk - static_cast<int32_t>(stream.avail_out);
            if (WriteAll(*target, output.data(), produced) != 0) {
                result = -1;
                break;
            }
        } while (stream.avail_out == 0);
    } while (result == 0 && flush != Z_FINISH);
    // The breaks above leave only the inner loop and a nonzero result ends the outer one, so
    // zlib's state is released on failure too.
    deflateEnd(&stream);
    return result;
}

int InflateStream(const IntrusivePtr<BaseFile>& source, const IntrusivePtr<BaseFile>& target, int64_t outputLimit)
{
    if (!source || !target || outputLimit < 0) return Z_STREAM_ERROR;
    std::vector<char> input(static_cast<size_t>(source->GetSize() > 0 ? source->GetSize() : 0));
    source->Seek(0, BaseFile::kFromStart);
    const int32_t got = input.empty() ? 0 : source->Read(input.data(), static_cast<int32_t>(input.size()));
    target->Seek(0, BaseFile::kFromStart);
    const int rc = InflateBounded(input.data(), got > 0 ? static_cast<size_t>(got) : 0,
                                  static_cast<size_t>(outputLimit), *target);
    // Past the limit reads as zlib's "no room for the output".
    return rc == kInflateTooLarge ? Z_BUF_ERROR : rc;
}
