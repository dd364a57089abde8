// One picture check per file while it stays as it was: the answer is asked
// again, not worked out again, until the file's size or time changes; a time
// its owner set on purpose keeps the answer.
#include <gtest/gtest.h>

#include <string>

#include "launcher/PictureChecks.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/engine/HostilePictures.h"

namespace {

TEST(PictureChecks, AnAnswerServesUntilTheFileChanges)
{
    enginetest::ScratchFolder scratch;
    const std::string native = scratch.DataFile("picture.png");
    const std::string path = platform::FromNative(native);
    const enginetest::Bytes sound = enginetest::SolidPng(64, 64, 0xFF3366CCu);
    // The same size, refused: its header claims a side past the bound.
    enginetest::Bytes claiming = sound;
    claiming[16 + 2] = 0x10;  // width 0x1040
    enginetest::WriteBytes(native, sound);
    platform::FileTimes times;
    ASSERT_EQ(platform::Files().GetTimes(path, &times), 0u);

    PictureChecks checks(2048);
    EXPECT_TRUE(checks.Of(path).Fits());
    // Other bytes behind the same size and time: the answer found before serves.
    enginetest::WriteBytes(native, claiming);
    ASSERT_EQ(platform::Files().SetWriteTime(path, times.lastWrite), 0u);
    EXPECT_TRUE(checks.Of(path).Fits());
    // The file's owner sets its time and keeps the answer.
    ASSERT_EQ(platform::Files().SetWriteTime(path, times.lastWrite + 10000000), 0u);
    checks.KeepAnswer(path);
    EXPECT_TRUE(checks.Of(path).Fits());
    // Another time: the file is checked again.
    ASSERT_EQ(platform::Files().SetWriteTime(path, times.lastWrite + 20000000), 0u);
    EXPECT_EQ(checks.Of(path).refusal, PictureCost::Refusal::kTooLarge);
    // Gone: no answer.
    ASSERT_EQ(platform::Files().DeleteFile(path), 0u);
    EXPECT_FALSE(checks.Of(path).Fits());
}

}  // namespace
