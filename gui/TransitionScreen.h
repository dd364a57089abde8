#pragma once
// Switches screens behind a full-window cover: the cover fades in over 500 ms,
// then the old top screen goes, the action runs (typically adding the new
// screen) and the cover fades out above it over the next 500 ms; then the
// transition leaves. It takes no input.
#include <cstdint>
#include <memory>

#include "engine/SceneNode.h"
#include "gui/Screen.h"

class TransitionScreen : public Screen {
public:
    class Action {
    public:
        virtual ~Action() = default;
        virtual void Run() = 0;
    };

    static constexpr int32_t kCoverLayer = 99;
    static constexpr int64_t kMidpoint = 500;
    static constexpr int64_t kEnd = 1000;

    explicit TransitionScreen(bool textured);
    ~TransitionScreen() override;

    // Takes ownership.
    void SetAction(Action* action) { action_.reset(action); }
    void Update() override;
    void ProcessInput() override {}

    const SceneNodePtr& GetCover() const { return cover_; }
    bool IsSwapped() const { return swapped_; }
    int32_t GetOldScreenId() const { return oldScreenId_; }

private:
    int64_t start_ = 0;
    SceneNodePtr cover_;
    bool swapped_ = false;
    int32_t oldScreenId_ = -1;
    std::unique_ptr<Action> action_;
};
