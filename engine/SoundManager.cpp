/*
 * Opens the SDL mixer, keeps a task in Core's task list and stores a volume per group. The
 * destructor undoes this in turn: the task leaves the list before it is released, and the device
 * is closed before Mix_Quit.
 */
#include "engine/SoundManager.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include "core/Core.h"
#include "core/Log.h"
#include "core/Singleton.h"

SoundManager::SoundManager()
{
    LOG_INFO << "SoundManager::SoundManager";
    if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 2048) < 0) LOG_ERROR << "Mix_OpenAudio Error: " << SDL_GetError();
    else audioOpen_ = true;
    // Mix_Init returns the formats it has ready as bits, so 0 means OGG is missing.
    if (Mix_Init(MIX_INIT_OGG) == 0) LOG_ERROR << "Mix_Init: Failed to init required ogg support: " << SDL_GetError();
    Mix_AllocateChannels(16);
    task_ = new CTask;
    Singleton<Core>::Instance()->GetTaskList().Add(task_.get(), 0);
}

SoundManager::~SoundManager()
{
    // At shutdown Core may be gone first, and its list with it.
    if (!Singleton<Core>::IsDestroyed()) Singleton<Core>::Instance()->GetTaskList().Remove(task_.get());
    LOG_INFO << "SoundManager::~SoundManager";
    volumes_.clear();
    task_.reset();
    // The device opened here is given back here.
    if (audioOpen_) Mix_CloseAudio();
    Mix_Quit();
}

bool SoundManager::play(const std::string& name)
{
    if (name.empty()) return false;
    LOG_ERROR << "SoundManager::play" << ": not found or not preloaded: " << name;
    return false;
}

void SoundManager::SetVolume(float volume, int32_t group) { volumes_[group] = volume; }

float SoundManager::GetVolume(int32_t group) const
{
    auto found = volumes_.find(group);
    // A group whose volume was never set reads as 1.0.
    return found == volumes_.end() ? 1.0f : found->second;
}
