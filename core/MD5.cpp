/*
 * Computes MD5 over input that may arrive in pieces. The context carries the running state, the
 * bit count and the unfinished 64-byte block from one update to the next, and each full block is
 * mixed into the state. A context has to be initialised first, then updated any number of times,
 * then finalised once, which pads the data through the same update path and wipes the context. The
 * class runs that whole sequence on a local context for one string.
 */
#include "core/MD5.h"

#include <cstdio>
#include <cstring>

namespace {

// A single 0x80 byte, the rest zeros. The longest padding taken from it is 64 bytes, when 56 bytes
// are pending (120 - 56).
constexpr unsigned char kPadding[64] = {0x80};

// Per-step shift amounts and the sine-derived constants of the four rounds.
constexpr int kShifts[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                             5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                             4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                             6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

constexpr uint32_t kSines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// n must lie between 1 and 31, since a shift by 32 is undefined; the table's amounts run from 4 to
// 23.
uint32_t RotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Writes the low byte first whatever the machine's own byte order, as MD5 requires for both the
// digest and the length field.
void Encode(unsigned char* output, const uint32_t* input, size_t words)
{
    for (size_t i = 0; i < words; ++i) {
        output[i * 4] = static_cast<unsigned char>(input[i]);
        output[i * 4 + 1] = static_cast<unsigned char>(input[i] >> 8);
        output[i * 4 + 2] = static_cast<unsigned char>(input[i] >> 16);
        output[i * 4 + 3] = static_cast<unsigned char>(input[i] >> 24);
    }
}

void Transform(uint32_t state[4], const unsigned char block[64])
{
    uint32_t x[16];
    // Assembled byte by byte, so the block needs no alignment and the words come out the same on
    // any machine.
    for (int i = 0; i < 16; ++i)
        x[i] = static_cast<uint32_t>(block[i * 4]) | static_cast<uint32_t>(block[i * 4 + 1]) << 8 |
               static_cast<uint32_t>(block[i * 4 + 2]) << 16 | static_cast<uint32_t>(block[i * 4 + 3]) << 24;

    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int step = 0; step < 64; ++step) {
        uint32_t f;
        int index;
        // Each round of 16 steps uses every word of the block once, in its own order: round two
        // starts with words 1, 6 and 11, from (5 * 16 + 1) % 16 and so on.
        switch (step / 16) {
        case 0: f = (b & c) | (~b & d); index = step; break;
        case 1: f = (b & d) | (c & ~d); index = (5 * step + 1) % 16; break;
        case 2: f = b ^ c ^ d; index = (3 * step + 5) % 16; break;
        default: f = c ^ (b | ~d); index = (7 * step) % 16; break;
        }
        // The sums are meant to wrap at 32 bits. This must be computed before the shuffle below
        // overwrites a.
        const uint32_t rotated = RotateLeft(a + f + kSines[step] + x[index], kShifts[step]);
        // The order matters: each variable takes its neighbour's old value, and b changes last
        // because c still needs it.
        a = d;
        d = c;
        c = b;
        b = b + rotated;
    }
    // Adding the block's result to the earlier state, rather than replacing it, chains the blocks
    // together.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

}  // namespace

void MD5Init(MD5Context& context)
{
    context.count[0] = context.count[1] = 0;
    context.state[0] = 0x67452301;
    context.state[1] = 0xefcdab89;
    context.state[2] = 0x98badcfe;
    context.state[3] = 0x10325476;
    std::memset(context.buffer, 0, sizeof context.buffer);
}

void MD5Update(MD5Context& context, const unsigned char* input, size_t length)
{
    // The count is in bits: shifted by 3 it gives bytes, and the mask keeps the position in the
    // block. After 70 bytes it is 6.
    size_t index = (context.count[0] >> 3) & 0x3F;
    // Summed in 64 bits so that a carry out of the low word reaches the high one.
    const uint64_t bits = (static_cast<uint64_t>(context.count[1]) << 32 | context.count[0]) +
                          static_cast<uint64_t>(length) * 8;
    context.count[0] = static_cast<uint32_t>(bits);
    context.count[1] = static_cast<uint32_t>(bits >> 32);

    const size_t partLength = 64 - index;
    size_t i = 0;
    // The pending block is completed first, then whole blocks are read straight from input. With 6
    // bytes pending and 130 new ones, 58 fill the buffer, 64 are hashed in place and 8 remain for
    // the next call.
    if (length >= partLength) {
        std::memcpy(&context.buffer[index], input, partLength);
        Transform(context.state, context.buffer);
        for (i = partLength; i + 63 < length; i += 64) Transform(context.state, &input[i]);
        index = 0;
    }
    // Skipped when nothing is left, so an empty input is never dereferenced.
    if (length > i) std::memcpy(&context.buffer[index], &input[i], length - i);
}

void MD5Final(unsigned char digest[16], MD5Context& context)
{
    unsigned char bits[8];
    // Saved before the padding, because the updates below add their own bytes to the count.
    Encode(bits, context.count, 2);
    const size_t index = (context.count[0] >> 3) & 0x3f;
    // Pads to 56 bytes modulo 64, leaving room for the 8 length bytes. With 3 pending it adds 53;
    // with 60 pending the length no longer fits, so it adds 60 and runs into another block.
    const size_t padLength = index < 56 ? 56 - index : 120 - index;
    MD5Update(context, kPadding, padLength);
    // These 8 bytes complete the last block, so the state is final only after this call.
    MD5Update(context, bits, 8);
    Encode(digest, context.state, 4);
    std::memset(&context, 0, sizeof context);
}

std::string MD5::Hash(const std::string& text, bool hex) const
{
    MD5Context context;
    MD5Init(context);
    MD5Update(context, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    unsigned char digest[16];
    MD5Final(digest, context);
    if (hex) return ToHex(digest);
    // The length is passed explicitly because a raw digest may contain zero bytes.
    return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

void MD5::Hash(const std::string& text, std::string& result) const { result = Hash(text, true); }

std::string MD5::ToHex(const unsigned char digest[16])
{
    std::string text;
    char pair[3];
    for (int i = 0; i < 16; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        text += pair;
    }
    return text;
}
