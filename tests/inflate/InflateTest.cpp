// Bounded inflate: round trips, broken streams, and output ceilings that hold
// against a stream built to expand far beyond its size.
#include "core/Inflate.h"

#include "core/BaseFile.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace {

// Builds zlib streams, sound and damaged, and feeds them to InflateBounded in each of its output
// forms used here: string, byte vector, file and callback. The result code is checked together
// with the output, which for strings and vectors must be empty after a failure. A callback
// receives the data in pieces and can end the run by returning false. Deflate sizes its buffer
// with compressBound, so compress2 has room enough, and then trims it to the length zlib reports.
std::string Deflate(const std::string& plain, int level = Z_DEFAULT_COMPRESSION)
{
    uLongf size = compressBound(plain.size());
    std::string out(size, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(&out[0]), &size,
                        reinterpret_cast<const Bytef*>(plain.data()), plain.size(), level),
              Z_OK);
    out.resize(size);
    return out;
}

// Repeatable data without a random source. Each byte is the low eight bits of i * 7919 / 8: for i
// = 1 that is 989, stored as 0xDD, and for i = 2 it is 1979, stored as 0xBB.
std::string Patterned(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7919u) >> 3);
    return s;
}

// Makes a valid stream that can be inflated only with the same dictionary. InflateBounded is given
// none, so it has to report a data error.
std::string WithDictionary(const std::string& plain)
{
    z_stream z{};
    EXPECT_EQ(deflateInit(&z, Z_DEFAULT_COMPRESSION), Z_OK);
    const std::string dict = "dictionary";
    // The dictionary has to be set after deflateInit and before the first deflate call.
    deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(dict.data()), dict.size());
    // Generous room, so that a single call with Z_FINISH can complete the stream.
    std::string out(256 + plain.size() * 2, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
    z.avail_in = plain.size();
    z.next_out = reinterpret_cast<Bytef*>(&out[0]);
    z.avail_out = out.size();
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

struct Case {
    const char* name;
    std::string compressed;
    size_t limit;
    int result;
    std::string plain;  // expected output on success
};

TEST(InflateBounded, TableOfStreams)
{
    const std::string text = "The quick brown fox jumps over the lazy dog";
    // Four full chunks make 262144 bytes, so the limit of 299990 used below is passed in the
    // fifth, when earlier output has already been produced and must be discarded.
    const std::string big = Patterned(300000);  // several 64 KB output chunks
    const std::string bigZ = Deflate(big);
    const std::vector<Case> cases = {
        {"small round trip", Deflate(text), 1000, kInflateOk, text},
        {"empty plain text", Deflate(""), 1000, kInflateOk, ""},
        {"output exactly at the limit", Deflate(text), text.size(), kInflateOk, text},
        {"output one byte past the limit", Deflate(text), text.size() - 1, kInflateTooLarge, ""},
        {"many chunks", bigZ, big.size(), kInflateOk, big},
        {"many chunks, limit in the last chunk", bigZ, big.size() - 10, kInflateTooLarge, ""},
        {"bytes after the stream are ignored", Deflate(text) + "trailing junk", 1000, kInflateOk, text},
        {"truncated stream", bigZ.substr(0, bigZ.size() / 2), big.size(), kInflateDataError, ""},
        {"missing checksum", Deflate(text).substr(0, Deflate(text).size() - 2), 1000, kInflateDataError, ""},
        {"not zlib at all", "plain text, not compressed", 1000, kInflateDataError, ""},
        {"empty input", "", 1000, kInflateDataError, ""},
        {"preset dictionary", WithDictionary(text), 1000, kInflateDataError, ""},
        {"stored blocks (level 0)", Deflate(big, 0), big.size(), kInflateOk, big},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Old contents must be replaced on success and removed on failure, never appended to.
        std::string out = "stale";
        EXPECT_EQ(InflateBounded(c.compressed.data(), c.compressed.size(), c.limit, out), c.result);
        EXPECT_EQ(out, c.plain);

        std::vector<uint8_t> bytes{1, 2, 3};
        EXPECT_EQ(InflateBounded(c.compressed.data(), c.compressed.size(), c.limit, bytes), c.result);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.plain);
    }
}

// A kilobyte-sized stream of zeros that would expand to 256 MiB stops at the
// ceiling: the sink never sees more than the limit.
TEST(InflateBounded, ExpansionBombStopsAtTheLimit)
{
    z_stream z{};
    ASSERT_EQ(deflateInit(&z, Z_BEST_COMPRESSION), Z_OK);
    std::string zeros(1 << 20, '\0');
    std::string bomb;
    std::string out(1 << 16, '\0');
    // Each turn feeds 1 MiB, and only the last, i = 255, passes Z_FINISH to close the stream.
    for (int i = 0; i < 256; ++i) {  // 256 MiB of zeros
        z.next_in = reinterpret_cast<Bytef*>(&zeros[0]);
        z.avail_in = zeros.size();
        // A completely filled output buffer may mean that more is pending, so deflate is called
        // again until it leaves space over.
        do {
            z.next_out = reinterpret_cast<Bytef*>(&out[0]);
            z.avail_out = out.size();
            deflate(&z, i == 255 ? Z_FINISH : Z_NO_FLUSH);
            bomb.append(out.data(), out.size() - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    // Under 2 MiB for 256 MiB of zeros, so the stream expands at least 128 times.
    ASSERT_LT(bomb.size(), 2u << 20);

    size_t delivered = 0;
    const int result = InflateBounded(bomb.data(), bomb.size(), kDatagramInflateLimit,
                                      [&](const uint8_t*, size_t n) {
                                          delivered += n;
                                          return true;
                                      });
    EXPECT_EQ(result, kInflateTooLarge);
    EXPECT_LE(delivered, kDatagramInflateLimit);
}

TEST(InflateBounded, SinkThatRefusesEndsTheInflation)
{
    const std::string z = Deflate(Patterned(200000));
    // The sink accepts the first piece and refuses the second. A count of exactly 2 shows that it
    // is not called again after refusing.
    int calls = 0;
    // The limit of 1048576 is well above the 200000 bytes of output, so the refusal is what ends
    // the run.
    EXPECT_EQ(InflateBounded(z.data(), z.size(), 1u << 20,
                             [&](const uint8_t*, size_t) { return ++calls < 2; }),
              kInflateTargetRefused);
    EXPECT_EQ(calls, 2);
}

TEST(InflateBounded, IntoAStreamAtItsPosition)
{
    const std::string plain = Patterned(100000);
    const std::string z = Deflate(plain);
    IntrusivePtr<MemoryFile> target(new MemoryFile(0));
    target->Write("head", 4);
    // The limit equals the plain size although the file already holds 4 bytes: it counts inflated
    // bytes, not the size of the target.
    ASSERT_EQ(InflateBounded(z.data(), z.size(), plain.size(), *target), kInflateOk);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(target->GetData()), target->GetSize()), "head" + plain);

    target->Close();  // a closed stream stores nothing
    EXPECT_EQ(InflateBounded(z.data(), z.size(), plain.size(), *target), kInflateTargetRefused);
}

TEST(InflateBounded, NullInput)
{
    std::string out;
    EXPECT_EQ(InflateBounded(nullptr, 0, 100, out), kInflateDataError);
    // A null pointer with a length of 10 must be reported as an error without being read.
    EXPECT_EQ(InflateBounded(nullptr, 10, 100, out), kInflateDataError);
}

}  // namespace
