// The audio device opens on the dummy driver; nothing is ever played.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_mixer.h>

#include "EngineTestSupport.h"
#include "core/Core.h"
#include "core/Singleton.h"
#include "engine/SoundManager.h"

using namespace enginetest;

// Takes a SoundManager through its whole life beside the core's task list: construction opens the
// mixer, play returns false for an empty or unloaded name, and destruction gives its task back.
// The log capture and the first task count are made outside the inner block, so they can still be
// checked once the destructor has run. Each count is taken after a Run, which settles added and
// removed tasks.
TEST(SoundTest, OpensTheDeviceAndAnswersPlayWithAnError)
{
    ASSERT_EQ(0, SDL_InitSubSystem(SDL_INIT_AUDIO)) << SDL_GetError();
    TaskList& tasks = Singleton<Core>::Instance()->GetTaskList();
    tasks.Run();
    const size_t before = tasks.GetTaskCount();
    LogCapture log;
    {
        SoundManager sound;
        EXPECT_EQ(1, log.Count("SoundManager::SoundManager"));
        EXPECT_TRUE(log.Errors().empty()) << log.Errors().front();
        EXPECT_TRUE(sound.IsAudioOpen());

        int frequency = 0, channels = 0;
        Uint16 format = 0;
        // Mix_QuerySpec returns how many times the device has been opened, so 1 also rules out a
        // second open.
        ASSERT_EQ(1, Mix_QuerySpec(&frequency, &format, &channels));
        EXPECT_EQ(44100, frequency);
        EXPECT_EQ(AUDIO_S16SYS, format);
        EXPECT_EQ(2, channels);
        // An argument of -1 asks for the channel count without changing it.
        EXPECT_EQ(16, Mix_AllocateChannels(-1));
        EXPECT_EQ(0, Mix_Playing(-1));

        log.Clear();
        EXPECT_FALSE(sound.play(""));
        EXPECT_TRUE(log.Texts().empty()) << "an empty name is not an error";
        EXPECT_FALSE(sound.play("click"));
        EXPECT_EQ(std::vector<std::string>{"SoundManager::play: not found or not preloaded: click"}, log.Errors());
        EXPECT_EQ(0, Mix_Playing(-1));

        // Two different values show that setting one volume leaves the other alone.
        sound.SetVolume(0.0f, SoundManager::kEffects);
        sound.SetVolume(0.4f, SoundManager::kMusic);
        EXPECT_FLOAT_EQ(0.0f, sound.GetVolume(SoundManager::kEffects));
        EXPECT_FLOAT_EQ(0.4f, sound.GetVolume(SoundManager::kMusic));

        // Its task is in the core loop.
        tasks.Run();
        EXPECT_EQ(before + 1, tasks.GetTaskCount());
    }
    EXPECT_EQ(1, log.Count("SoundManager::~SoundManager"));
    tasks.Run();  // the removed task is dropped
    EXPECT_EQ(before, tasks.GetTaskCount());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}
