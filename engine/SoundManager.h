#pragma once
// The audio device and the volume per sound group. The launcher loads no sound,
// so every play request is answered with an error line and nothing is heard.
#include <cstdint>
#include <map>
#include <string>

#include "core/Task.h"

class SoundManager {
public:
    // Sound groups.
    static constexpr int32_t kEffects = 0;
    static constexpr int32_t kMusic = 1;

    // The sound manager's task in the core loop; it has nothing pending.
    class CTask : public Task {
    public:
        CTask() : Task("SoundManager") {}
        void Update() override {}
    };

    SoundManager();
    ~SoundManager();
    SoundManager(const SoundManager&) = delete;
    SoundManager& operator=(const SoundManager&) = delete;

    bool play(const std::string& name);
    void SetVolume(float volume, int32_t group);
    // The recorded volume of a group (1.0 for a group never set).
    float GetVolume(int32_t group) const;
    bool IsAudioOpen() const { return audioOpen_; }

private:
    std::map<int32_t, float> volumes_;
    IntrusivePtr<CTask> task_;
    bool audioOpen_ = false;
};
