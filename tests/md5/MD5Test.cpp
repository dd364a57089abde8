/*
 * Checks the MD5 class through each of its entry points: hex text returned, hex text stored into a
 * string, raw bytes, and the separate init, update and final steps. The fixed cases run through
 * one parameterised test that hashes twice with the same object, so a digest must not depend on
 * the hash before it. The step test uses the one-call hash as its reference, so it rests on the
 * fixed cases being right.
 */
#include <gtest/gtest.h>

#include <string>
#include <ostream>

#include "core/MD5.h"

namespace {

struct DigestCase {
    // A std::string carries its length, so texts with zero bytes inside reach the hash whole.
    std::string text;
    const char* hex;
};

void PrintTo(const DigestCase& c, std::ostream* out) { *out << c.text.size() << "_bytes"; }

class MD5SuiteTest : public ::testing::TestWithParam<DigestCase> {};

TEST_P(MD5SuiteTest, HexDigestMatches)
{
    MD5 md5;
    EXPECT_EQ(md5.Hash(GetParam().text, true), GetParam().hex);
    // Starts with other text, so the comparison also shows that the old content is replaced, not
    // appended to.
    std::string stored = "overwritten";
    md5.Hash(GetParam().text, stored);
    EXPECT_EQ(stored, GetParam().hex);
}

// RFC 1321's own suite, then texts with zero bytes and texts around the block and
// padding boundaries.
INSTANTIATE_TEST_SUITE_P(
    Rfc1321, MD5SuiteTest,
    ::testing::Values(
        DigestCase{"", "d41d8cd98f00b204e9800998ecf8427e"},
        DigestCase{"a", "0cc175b9c0f1b6a831c399e269772661"},
        DigestCase{"abc", "900150983cd24fb0d6963f7d28e17f72"},
        DigestCase{"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        DigestCase{"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        DigestCase{"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
                   "d174ab98d277d9f5a5611c2c9f419d9f"},
        DigestCase{"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
                   "57edf4a22be3c955ac49da2e2107b67a"}));

// MD5 pads with one byte and an 8-byte length: 55 bytes still fit a 64-byte block (55 + 1 + 8),
// while 56 need a second one.
INSTANTIATE_TEST_SUITE_P(
    ZeroBytesAndBoundaries, MD5SuiteTest,
    ::testing::Values(DigestCase{std::string(1, '\0'), "93b885adfe0da089cdf634904fd59f71"},
                      DigestCase{std::string("a\0b", 3), "70350f6027bce3713f6b76473084309b"},
                      DigestCase{std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
                      DigestCase{std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
                      DigestCase{std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
                      DigestCase{std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"}));

TEST(MD5Raw, SixteenBytesThatMayHoldZeros)
{
    MD5 md5;
    // The seventh byte of this digest is 00, so a result built as a zero-terminated string would
    // stop after six bytes.
    const std::string raw = md5.Hash("38", false);
    ASSERT_EQ(raw.size(), 16u);
    EXPECT_NE(raw.find('\0'), std::string::npos);
    EXPECT_EQ(MD5::ToHex(reinterpret_cast<const unsigned char*>(raw.data())), "a5771bce93e200c36f7cd9dfd0e5deaa");
}

TEST(MD5Steps, UpdatesInPiecesGiveTheDigestOfTheWhole)
{
    const std::string text(1000, 'q');
    for (size_t piece : {1u, 7u, 63u, 64u, 65u, 333u}) {
        MD5Context context;
        MD5Init(context);
        // The last piece is cut to what is left: with pieces of 333 the updates take 333, 333, 333
        // and 1 bytes.
        for (size_t at = 0; at < text.size(); at += piece)
            MD5Update(context, reinterpret_cast<const unsigned char*>(text.data()) + at,
                      std::min(piece, text.size() - at));
        unsigned char digest[16];
        MD5Final(digest, context);
        EXPECT_EQ(MD5::ToHex(digest), MD5().Hash(text)) << piece;
    }
}

}  // namespace
