// The stream for answers nobody reads: it takes every byte and keeps none.
#include "core/CountingSink.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

TEST(CountingSink, TakesEveryByteCountsThemAndKeepsNone)
{
    CountingSink sink;
    std::vector<char> block(1 << 20, 'a');
    // Past 2 GiB, where a memory file refuses the rest.
    const int64_t blocks = 2049;
    for (int64_t i = 0; i < blocks; ++i)
        ASSERT_EQ(sink.Write(block.data(), static_cast<int32_t>(block.size())), static_cast<int32_t>(block.size()));
    EXPECT_EQ(sink.Write(block.data(), 0), 0);
    EXPECT_EQ(sink.GetCounted(), blocks * static_cast<int64_t>(block.size()));

    EXPECT_EQ(sink.GetSize(), 0);
    EXPECT_EQ(sink.GetPosition(), 0);
    sink.Seek(0, BaseFile::kFromStart);
    char byte = 'x';
    EXPECT_EQ(sink.Read(&byte, 1), 0) << "nothing to read back";
    EXPECT_EQ(byte, 'x');
}

}  // namespace
