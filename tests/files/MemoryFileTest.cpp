/*
 * Pins down the in-memory file: how its buffer grows, how positions move, and what happens at its
 * limits. A MemoryFile is open as soon as it is constructed, so most tests write without calling
 * Open. One position serves both reads and writes, which is why tests seek back before reading
 * what they wrote. Size, capacity and reallocation count are checked separately, since shrinking
 * or preallocating changes one without the others. Several results differ from the disk file's on
 * purpose of comparison, above all for seeks before the start.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/BaseFile.h"
#include "tests/support/LogCapture.h"

namespace {

struct GrowthCase {
    int32_t bytes;
    int32_t capacity;
    int32_t reallocations;
};

void PrintTo(const GrowthCase& c, std::ostream* os) { *os << c.bytes << "_bytes"; }

class MemoryFileGrowth : public ::testing::TestWithParam<GrowthCase> {};

// Capacity starts at 1024 and is multiplied by 1.5 until the data fits, and only then is memory
// allocated. For 2000 bytes it steps 1024, 1536, 2304 but counts as one reallocation.
TEST_P(MemoryFileGrowth, GrowsFrom1024ByHalves)
{
    const GrowthCase& c = GetParam();
    MemoryFile file;
    std::string bytes(static_cast<size_t>(c.bytes), 'x');
    EXPECT_EQ(file.Write(bytes.data(), c.bytes), c.bytes);
    EXPECT_EQ(file.GetSize(), c.bytes);
    EXPECT_EQ(file.GetCapacity(), c.capacity);
    EXPECT_EQ(file.GetReallocationCount(), c.reallocations);
}

// The sizes sit on the boundaries: 1024 bytes still fit the first step and 1025 don't, and 2305 is
// one more than the 2304 step holds.
INSTANTIATE_TEST_SUITE_P(Sizes, MemoryFileGrowth,
                         ::testing::Values(GrowthCase{5, 1024, 1}, GrowthCase{1024, 1024, 1},
                                           GrowthCase{1025, 1536, 1}, GrowthCase{2000, 2304, 1},
                                           GrowthCase{2305, 3456, 1}));

TEST(MemoryFile, AppendingGrowsStepByStepAndLogsFromTheFifthReallocation)
{
    qvtest::LogCapture log;
    MemoryFile file;
    std::string chunk(1000, 'a');
    for (int i = 0; i < 8; ++i) file.Write(chunk.data(), 1000);
    // Capacities 1024, 2304, 3456, 5184, 7776, 11664: six reallocations for 8000 bytes.
    EXPECT_EQ(file.GetCapacity(), 11664);
    EXPECT_EQ(file.GetReallocationCount(), 6);
    EXPECT_EQ(file.GetSize(), 8000);
    // The number after N counts from zero, so N4 is the fifth reallocation and the first one
    // logged. The left value is the size requested, not the old capacity: the sixth chunk needs
    // 6000 bytes and gets 7776.
    ASSERT_EQ(log.Lines().size(), 2u) << log.Text();
    EXPECT_EQ(log.Lines()[0].text, "MemoryFile::SetSize: Allocating N4: 6000 -> 7776");
    EXPECT_EQ(log.Lines()[0].level, LOG_LEVEL_INFO);
    EXPECT_EQ(log.Lines()[1].text, "MemoryFile::SetSize: Allocating N5: 8000 -> 11664");
}

// Tiny initial capacities still grow (a capacity of 1 has no integer half).
TEST(MemoryFile, TinyInitialCapacityGrows)
{
    // Growing by an integer half, 2 goes to 3 and then 4, but 1 + 1 / 2 stays 1 and would never
    // reach 4. Only a lower bound is checked for the resulting capacity.
    for (int32_t capacity : {1, 2, 3}) {
        SCOPED_TRACE(capacity);
        MemoryFile file(capacity);
        EXPECT_EQ(file.Write("abcd", 4), 4);
        EXPECT_EQ(std::string(file.GetData(), 4), "abcd");
        EXPECT_GE(file.GetCapacity(), 4);
    }
}

// The buffer requested in the constructor isn't counted as a reallocation, and 3000 bytes fit in
// it without growth.
TEST(MemoryFile, InitialCapacityTakesNoReallocation)
{
    MemoryFile file(4096);
    std::string bytes(3000, 'z');
    file.Write(bytes.data(), 3000);
    EXPECT_EQ(file.GetCapacity(), 4096);
    EXPECT_EQ(file.GetReallocationCount(), 0);
}

struct SeekCase {
    const char* name;
    int32_t start;
    int32_t offset;
    BaseFile::Origin origin;
    int32_t expected;
};

void PrintTo(const SeekCase& c, std::ostream* os) { *os << c.name; }

class MemoryFileSeek : public ::testing::TestWithParam<SeekCase> {};

// The file holds 10 bytes in each case. The expected value is compared with both the return value
// and the position afterwards, so the two must agree.
TEST_P(MemoryFileSeek, FollowsTheOriginRules)
{
    const SeekCase& c = GetParam();
    MemoryFile file;
    file.Write("0123456789", 10);
    file.Seek(c.start, BaseFile::kFromStart);
    EXPECT_EQ(file.Seek(c.offset, c.origin), c.expected);
    EXPECT_EQ(file.GetPosition(), c.expected);
}

// Results are clamped instead of refused: 5 - 100 gives 0, and 5 + 2147483647 stays at 2147483647
// rather than wrapping to a negative number. There is no clamp at the file's end, so 50 is
// accepted in a 10-byte file. Origin 7 gives 4, not 5 + 4 = 9, so it counts from the start.
INSTANTIATE_TEST_SUITE_P(
    Origins, MemoryFileSeek,
    ::testing::Values(SeekCase{"FromCurrentForward", 5, 3, BaseFile::kFromCurrent, 8},
                      SeekCase{"FromCurrentBeforeStartIsZero", 5, -100, BaseFile::kFromCurrent, 0},
                      SeekCase{"FromStart", 5, 2, BaseFile::kFromStart, 2},
                      SeekCase{"FromStartPastEndHasNoBound", 0, 50, BaseFile::kFromStart, 50},
                      SeekCase{"FromStartNegativeIsZero", 4, -1, BaseFile::kFromStart, 0},
                      SeekCase{"FromEndZeroIsTheEnd", 0, 0, BaseFile::kFromEnd, 10},
                      SeekCase{"FromEndCountsBack", 0, 3, BaseFile::kFromEnd, 7},
                      SeekCase{"UnknownOriginIsFromStart", 5, 4, static_cast<BaseFile::Origin>(7), 4},
                      SeekCase{"FarForwardStopsAtTheLargestPosition", 5, 2147483647, BaseFile::kFromCurrent,
                               2147483647}));

TEST(MemoryFile, ReadPastTheEndReturnsNothingFlagsAndLogs)
{
    qvtest::LogCapture log;
    MemoryFile file;
    file.Write("abcd", 4);
    file.Seek(10, BaseFile::kFromStart);
    // Filled with a marker so that the test can tell an untouched buffer from one that was zeroed.
    char buffer[2] = {'q', 'q'};
    EXPECT_EQ(file.Read(buffer, 2), 0);
    EXPECT_TRUE(file.HasReadError());
    EXPECT_EQ(buffer[0], 'q');
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].text, "MemoryFile::Read: reading data out of file bounds");
    EXPECT_EQ(log.Lines()[0].level, LOG_LEVEL_ERROR);

    // Writing there grows the file up to the written bytes; the gap reads as zeros.
    EXPECT_EQ(file.Write("xy", 2), 2);
    EXPECT_EQ(file.GetSize(), 12);
    file.Seek(0, BaseFile::kFromStart);
    std::string all(12, '?');
    EXPECT_EQ(file.Read(&all[0], 12), 12);
    // Bytes 4 to 9 are the gap between the old end and the write at 10. The explicit length keeps
    // the embedded zeros in the expected string.
    EXPECT_EQ(all, std::string("abcd\0\0\0\0\0\0xy", 12));
    EXPECT_TRUE(file.HasReadError()) << "the stream never clears the flag itself";
}

// Only 6 - 4 = 2 bytes remain. They are delivered, yet the error flag is set because fewer bytes
// came than were asked for.
TEST(MemoryFile, ShortReadDeliversWhatRemains)
{
    MemoryFile file;
    file.Write("abcdef", 6);
    file.Seek(4, BaseFile::kFromStart);
    char buffer[8] = {};
    EXPECT_EQ(file.Read(buffer, 8), 2);
    EXPECT_EQ(std::string(buffer, 2), "ef");
    EXPECT_TRUE(file.HasReadError());
    EXPECT_TRUE(file.IsEOF());
}

TEST(MemoryFile, SetSizeShrinksKeepsCapacityAndPullsThePositionBack)
{
    MemoryFile file;
    file.Write("0123456789", 10);
    // The position was 10 after the write and would lie past the new end, so it moves to 4. The
    // buffer isn't reallocated.
    file.SetSize(4);
    EXPECT_EQ(file.GetSize(), 4);
    EXPECT_EQ(file.GetPosition(), 4);
    EXPECT_EQ(file.GetCapacity(), 1024);
    // A negative size is ignored and leaves the contents as they were.
    file.SetSize(-1);
    EXPECT_EQ(file.GetSize(), 4);
}

TEST(MemoryFile, OpenEmptiesAndCloseFrees)
{
    MemoryFile file;
    file.Write("abc", 3);
    // Calling Open on a file already in use discards its contents and its buffer, so the capacity
    // drops to 0 and not just the size.
    EXPECT_TRUE(file.Open());
    EXPECT_EQ(file.GetSize(), 0);
    EXPECT_EQ(file.GetPosition(), 0);
    EXPECT_EQ(file.GetCapacity(), 0);
    EXPECT_TRUE(file.IsOpened());
    EXPECT_TRUE(file.Close());
    EXPECT_FALSE(file.IsOpened());
    EXPECT_EQ(file.GetData(), nullptr);
}

TEST(MemoryFile, OperationsOnAClosedMemoryFileLogAndFail)
{
    MemoryFile file;
    // Closed before the capture starts, so only the four failing calls below are counted.
    file.Close();
    qvtest::LogCapture log;
    char byte = 0;
    EXPECT_EQ(file.Write("a", 1), 0);
    EXPECT_EQ(file.Read(&byte, 1), 0);
    EXPECT_EQ(file.Seek(0, BaseFile::kFromStart), 0);
    EXPECT_FALSE(file.Close());
    ASSERT_EQ(log.Lines().size(), 4u);
    EXPECT_EQ(log.Lines()[0].text, "MemoryFile::Write: file is not opened!");
    EXPECT_EQ(log.Lines()[1].text, "MemoryFile::Read: memory file is not opened!");
    EXPECT_EQ(log.Lines()[2].text, "MemoryFile::Seek: file is not opened!");
    EXPECT_EQ(log.Lines()[3].text, "MemoryFile::Close: memory file is not opened!");
}

TEST(MemoryFile, RefusesToGrowPast2GigabytesInsteadOfWrapping)
{
    qvtest::LogCapture log;
    MemoryFile file;
    // The write would end at 2147483646 + 3 = 2147483649, which doesn't fit in int32_t. It must be
    // rejected whole, leaving the size at 0.
    file.Seek(2147483647 - 1, BaseFile::kFromStart);
    EXPECT_EQ(file.Write("abc", 3), 0);
    EXPECT_EQ(file.GetSize(), 0);
    EXPECT_TRUE(log.Contains("MemoryFile::Write"));
}

TEST(MemoryFile, CopyHoldsTheBytesAndStandsAfterThem)
{
    MemoryFile source;
    source.Write("hello", 5);
    source.Seek(1, BaseFile::kFromStart);
    // The copy's position is its end, 5, and not the source's 1, so a further write to the copy
    // would append. Different data pointers show that each object has its own buffer.
    MemoryFile copy(source);
    EXPECT_TRUE(copy.IsOpened());
    EXPECT_EQ(copy.GetSize(), 5);
    EXPECT_EQ(copy.GetPosition(), 5);
    EXPECT_EQ(copy.GetCapacity(), source.GetCapacity());
    EXPECT_EQ(std::string(copy.GetData(), 5), "hello");
    EXPECT_NE(copy.GetData(), source.GetData());
}

TEST(MemoryFile, WriteToAppendsAtTheTargetsEnd)
{
    MemoryFile target;
    target.Write("head", 4);
    // Moved to the start to show that WriteTo seeks to the target's end by itself. Without that,
    // "-tail" would overwrite "head".
    target.Seek(0, BaseFile::kFromStart);
    MemoryFile part;
    part.Write("-tail", 5);
    part.WriteTo(target);
    EXPECT_EQ(std::string(target.GetData(), static_cast<size_t>(target.GetSize())), "head-tail");

    MemoryFile empty;
    target.Seek(0, BaseFile::kFromStart);
    empty.WriteTo(target);
    EXPECT_EQ(target.GetPosition(), 0) << "an empty file does not even seek the target";
}

TEST(MemoryFile, ReadFromCopiesWhatTheSourceDelivers)
{
    MemoryFile source;
    source.Write("abcdef", 6);
    source.Seek(2, BaseFile::kFromStart);
    MemoryFile target;
    target.Write("12", 2);
    // Reading begins at the source's current position, so 3 bytes from 2 are "cde". The source is
    // left at 5, and the next call continues there.
    target.ReadFrom(source, 3);
    EXPECT_EQ(std::string(target.GetData(), static_cast<size_t>(target.GetSize())), "12cde");
    target.ReadFrom(source, 10);  // only "f" is left
    EXPECT_EQ(std::string(target.GetData(), static_cast<size_t>(target.GetSize())), "12cdef");
}

}  // namespace
