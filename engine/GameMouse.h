#pragma once
// The launcher's own mouse cursor, drawn as scene nodes that follow the
// pointer: a shape chosen by id among those the theme registers, an optional
// overlay (a cursor mod), and a hint box next to it kept inside the window.
// A task of the core's loop, named "*GameMouse".
#include <cstdint>
#include <map>
#include <string>

#include "core/Task.h"
#include "core/Timer.h"
#include "core/XMLElement.h"
#include "engine/SceneNode.h"

// The hint's look: padding around its content, background and frame colours
// (the frame only when it differs from the background and is not clear), and
// the colour-name prefix its text is built with.
extern Vector2 HintPadding;
extern uint32_t HintBackgroundColor;
extern uint32_t HintFrameColor;
extern std::string HintColorPrefix;

class GameMouse : public Task {
public:
    static constexpr int32_t kLayer = 101;

    class CursorData : public Counted {
    public:
        SceneNodePtr node;
        Vector3 hintOffset{6, 16, 0};
        Vector3 modOffset{16, 16, -1};
    };
    using CursorDataPtr = IntrusivePtr<CursorData>;

    // Builds a text's nodes under the parent (the GUI's markup text, font slot
    // 0, white, no shadow); false for an empty text. Installed by the GUI.
    using TextBuilder = bool (*)(const std::string& text, SceneNode& parent);
    static void SetTextBuilder(TextBuilder builder);

    GameMouse();
    ~GameMouse() override;

    bool RegisterCursor(int32_t id, const CursorDataPtr& data);
    bool RegisterCursor(const XMLElement& element);
    bool RegisterCursorMod(int32_t id, const SceneNodePtr& node);
    bool RegisterCursorMod(const XMLElement& element);
    bool SetCursor(int32_t id);
    bool SetCursorMod(int32_t id);
    void SetVisible(bool on);
    bool IsVisible() const { return visible_; }
    void SetHint(const std::string& text);
    void SetHintNode(const SceneNodePtr& node);
    void SetHintExtraOffset(const Vector3& offset) { hintExtraOffset_ = offset; }
    void Update() override;

    int32_t GetCursorId() const { return cursorId_; }
    int32_t GetCursorModId() const { return modId_; }
    const SceneNodePtr& GetRootNode() const { return root_; }
    const SceneNodePtr& GetCursorNode() const { return cursorNode_; }
    const SceneNodePtr& GetHintNode() const { return hintNode_; }
    const Vector2& GetHintSize() const { return hintSize_; }
    bool IsTouchHidden() const { return touchHidden_; }

    // A node of the text in a hint box, and the size of its content.
    SceneNodePtr MakeTextHint(const std::string& text, Vector2& size) const;
    SceneNodePtr MakeHintBox(const SceneNodePtr& node, Vector2& size) const;

private:
    void UpdateCursor(bool refresh);
    void UpdateHintPosition();
    // Takes the hint off the cursor; a text hint's keyframes are cleared with it.
    void DropHint(bool clearKeyframes);

    TimerPtr timer_;
    bool touchHidden_ = false;
    bool visible_ = true;
    bool dirty_ = true;
    int32_t cursorId_ = 0;
    CursorDataPtr cursorData_;
    int32_t modId_ = -1;
    SceneNodePtr modTemplate_;
    Vector3 hintExtraOffset_;
    SceneNodePtr root_;
    SceneNodePtr cursorNode_;
    SceneNodePtr hintNode_;
    Vector2 hintSize_;
    std::map<int32_t, CursorDataPtr> cursors_;
    std::map<int32_t, SceneNodePtr> mods_;
};

using GameMousePtr = IntrusivePtr<GameMouse>;
