/*
 * Checks the byte format that the stream operators give a BaseFile, using a MemoryFile as the
 * store. One table compares written bytes with literals; the other tests write, seek back to the
 * start and read with the matching operators. Numbers go low byte first, and a string is a 16-bit
 * length followed by its bytes. The last tests cover short input, which sets the read error, and
 * strings too long for that length.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "core/BaseFile.h"
#include "tests/support/LogCapture.h"

namespace {

// Built from pointer and size, so zero bytes inside the file's data stay in the comparison.
std::string Bytes(const MemoryFile& file) { return std::string(file.GetData(), static_cast<size_t>(file.GetSize())); }

TEST(StreamOperators, WriteLittleEndianBytes)
{
    struct Case {
        const char* name;
        void (*write)(BaseFile&);
        std::string bytes;
    };
    // Expected values holding a zero byte give their length, since a plain literal would end
    // there. "\x03\x00" stands apart from "abc" because the hex escape would otherwise take in
    // those letters as digits.
    const Case cases[] = {
        {"int8", [](BaseFile& f) { f << static_cast<int8_t>(-2); }, "\xFE"},
        {"uint8", [](BaseFile& f) { f << static_cast<uint8_t>(0xAB); }, "\xAB"},
        {"int16", [](BaseFile& f) { f << static_cast<int16_t>(-2); }, "\xFE\xFF"},
        {"uint16", [](BaseFile& f) { f << static_cast<uint16_t>(0x1234); }, "\x34\x12"},
        {"int32", [](BaseFile& f) { f << static_cast<int32_t>(0x01020304); }, "\x04\x03\x02\x01"},
        {"uint32", [](BaseFile& f) { f << static_cast<uint32_t>(0xFFFFFFFEu); }, "\xFE\xFF\xFF\xFF"},
        {"int64", [](BaseFile& f) { f << static_cast<int64_t>(0x0102030405060708LL); },
         "\x08\x07\x06\x05\x04\x03\x02\x01"},
        {"true", [](BaseFile& f) { f << true; }, "\x01"},
        {"false", [](BaseFile& f) { f << false; }, std::string(1, '\0')},
        {"string", [](BaseFile& f) { f << std::string("abc"); }, std::string("\x03\x00" "abc", 5)},
        {"empty string", [](BaseFile& f) { f << std::string(); }, std::string(2, '\0')},
        {"C string", [](BaseFile& f) { f << "hi"; }, std::string("\x02\x00hi", 4)},
    };
    for (const Case& c : cases) {
        MemoryFile file;
        c.write(file);
        EXPECT_EQ(Bytes(file), c.bytes) << c.name;
    }
}

TEST(StreamOperators, ValuesRoundTrip)
{
    MemoryFile file;
    file << static_cast<int8_t>(-128) << static_cast<uint8_t>(255) << static_cast<int16_t>(-32768)
         << static_cast<uint16_t>(65535) << std::numeric_limits<int32_t>::min() << static_cast<uint32_t>(4000000000u)
         << std::numeric_limits<int64_t>::min() << std::numeric_limits<uint64_t>::max() << true
         << std::string("text with \0 inside", 18) << std::string();
    // Reads and writes share one position, which the writes left at the end.
    file.Seek(0, BaseFile::kFromStart);

    int8_t i8 = 0;
    uint8_t u8 = 0;
    int16_t i16 = 0;
    uint16_t u16 = 0;
    int32_t i32 = 0;
    uint32_t u32 = 0;
    int64_t i64 = 0;
    uint64_t u64 = 0;
    bool flag = false;
    // Starts non-empty, so the check below proves that reading a zero length clears old text.
    std::string text, empty = "not yet";
    file >> i8 >> u8 >> i16 >> u16 >> i32 >> u32 >> i64 >> u64 >> flag >> text >> empty;
    EXPECT_EQ(i8, -128);
    EXPECT_EQ(u8, 255);
    EXPECT_EQ(i16, -32768);
    EXPECT_EQ(u16, 65535);
    EXPECT_EQ(i32, std::numeric_limits<int32_t>::min());
    EXPECT_EQ(u32, 4000000000u);
    EXPECT_EQ(i64, std::numeric_limits<int64_t>::min());
    EXPECT_EQ(u64, std::numeric_limits<uint64_t>::max());
    EXPECT_TRUE(flag);
    EXPECT_EQ(text, std::string("text with \0 inside", 18));
    EXPECT_EQ(empty, "");
    EXPECT_TRUE(file.IsEOF());
    EXPECT_FALSE(file.HasReadError());
}

TEST(StreamOperators, AnyNonZeroByteReadsAsTrue)
{
    MemoryFile file;
    file << static_cast<uint8_t>(0x7F) << static_cast<uint8_t>(0);
    file.Seek(0, BaseFile::kFromStart);
    bool a = false, b = true;
    file >> a >> b;
    EXPECT_TRUE(a);
    EXPECT_FALSE(b);
}

TEST(StreamOperators, MissingBytesReadAsZeroBits)
{
    qvtest::LogCapture log;
    MemoryFile file;
    file << static_cast<uint16_t>(0xBEEF);
    file.Seek(0, BaseFile::kFromStart);
    // All bits set beforehand: the two bytes present give EF BE, and the upper two must be cleared
    // to yield 0x0000BEEF.
    int32_t value = -1;
    file >> value;
    EXPECT_EQ(value, 0x0000BEEF);
    EXPECT_TRUE(file.HasReadError());
    EXPECT_TRUE(log.Contains("MemoryFile::Read: reading data out of file bounds"));
}

TEST(StreamOperators, ShortStringHoldsTheBytesThatWereThere)
{
    MemoryFile file;
    // The length promises 10 bytes but only 3 follow; the text keeps those 3.
    file << static_cast<uint16_t>(10);
    file.Write("abc", 3);
    file.Seek(0, BaseFile::kFromStart);
    std::string text = "old";
    file >> text;
    EXPECT_EQ(text, "abc");
    EXPECT_TRUE(file.HasReadError());
}

TEST(StreamOperators, OverlongStringIsCutTo65535Bytes)
{
    qvtest::LogCapture log;
    MemoryFile file;
    // 70000 exceeds what 16 bits can hold; unchecked, the length would wrap to 4464. The cut keeps
    // length and bytes in step, so reading back succeeds.
    file << std::string(70000, 'x');
    EXPECT_EQ(file.GetSize(), 2 + 65535);
    file.Seek(0, BaseFile::kFromStart);
    std::string back;
    file >> back;
    EXPECT_EQ(back.size(), 65535u);
    EXPECT_FALSE(file.HasReadError());
    // One line for the write and the read together.
    EXPECT_EQ(log.Lines().size(), 1u);
}

}  // namespace
