#pragma once
// The scene of drawn nodes: registered nodes kept in draw order, updated once a
// frame by the "*SceneGraph" task, dead ones removed, drawn back to front from
// the centre of the window, particle density adapted to the frame rate, and a
// statistics overlay when the settings ask for one. Creating it opens the window.
//     Singleton<SceneGraph>::Instance()->AddNode(node, true, true);
#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/Singleton.h"
#include "core/Task.h"
#include "engine/NodeScene.h"
#include "engine/VexaEngine.h"
#include "engine/VisualNode.h"

class SceneNode;

// The window's size in pixels (800 × 600 until it is sized); a node compound
// being built puts its own size here for the time of the build.
extern float ScreenWidth;
extern float ScreenHeight;
// A window size the launcher's start-up forces when both are above 0.
extern int32_t ForcedScreenWidth;
extern int32_t ForcedScreenHeight;
// System-timer time before which the GUI takes no presses, clicks or repeats.
extern int64_t GUIInputBlockUntil;
// Whether losing the focus also pauses the system timer.
extern bool PauseSystemTimerWhenInactive;
extern int64_t DebugOverlayInterval;
extern bool DebugOverlayExtended;

// True when a is drawn before b: visible first, non-emitters first, smaller
// layer, larger world z (a NaN z is farther than any number), then texture and
// node identity.
bool NodeDrawOrder(const VisualNode* a, const VisualNode* b);

class SceneGraph : public NodeScene {
public:
    struct DrawOrder {
        bool operator()(const VisualNodePtr& a, const VisualNodePtr& b) const
        {
            return NodeDrawOrder(a.get(), b.get());
        }
    };
    using DrawSet = std::multiset<VisualNodePtr, DrawOrder>;
    // Keyed by the plain pointer, so that asking about a node never takes a
    // reference to it.
    using PendingSet = std::unordered_map<VisualNode*, VisualNodePtr>;

    // Counts the overlay shows that the GUI owns (screens in its list, living
    // screens, living components); all 0 until the GUI installs its hook.
    struct GuiCounts {
        int32_t screens = 0;
        int32_t livingScreens = 0;
        int32_t components = 0;
    };
    using GuiCountsHook = GuiCounts (*)();
    static void SetGuiCountsHook(GuiCountsHook hook);
    // Builds one line of markup text under the parent in the current language's
    // first font; false when there is no such font. The GUI owns the fonts and
    // installs it; without it the overlay goes to the log. Setting one gives
    // back the one before.
    using OverlayTextHook = bool (*)(const std::string& text, SceneNode& parent, uint32_t colour,
                                     int32_t shadowType, uint32_t shadowColour);
    static OverlayTextHook SetOverlayTextHook(OverlayTextHook hook);

    // Sets the window up from the settings and starts the engine.
    SceneGraph();
    ~SceneGraph() override;
    SceneGraph(const SceneGraph&) = delete;
    SceneGraph& operator=(const SceneGraph&) = delete;

    // Every concrete node is a VisualNode (the chain's copy step first has a
    // body there), so the graph handles nodes as such.
    bool AddNode(HierarchyNode* node, bool recursive, bool registerNode) override;
    bool RemoveNode(HierarchyNode* node, bool recursive, bool fromScene, bool park) override;

    void BeginFrame();
    void Render();
    void RenderNode(VisualNode& node);
    void EndFrame();
    void Update();

    void SetWindowSize(int32_t w, int32_t h);
    void SetWindowed(bool windowed);
    bool IsWindowed() const;
    void SetSystemCursor(bool on);
    void Run();

    bool IsStarted() const { return started_; }
    const IntrusivePtr<VexaEngine>& GetEngine() const { return engine_; }
    const DrawSet& GetDrawSet() const { return drawSet_; }
    const PendingSet& GetPendingSet() const { return pendingSet_; }
    int32_t GetDrawnCount() const { return drawn_; }
    float GetTextureSwitchShare() const { return textureSwitchShare_; }
    int64_t GetClearTime() const { return clearTime_; }
    int64_t GetRenderTime() const { return renderTime_; }
    int64_t GetPresentTime() const { return presentTime_; }
    // The clip rectangle last handed to the engine (w and h 0: none).
    void GetCurrentClip(int32_t& x, int32_t& y, int32_t& w, int32_t& h) const;

    // The hooks the graph installs in the engine.
    static bool OnUpdate();
    static void OnRender();
    static void OnFocusLost();
    static void OnFocusGained();

private:
    class UpdateTask : public Task {
    public:
        UpdateTask() : Task("*SceneGraph") {}
        void Update() override;
    };

    void SetUpWindow();
    void EraseFromDrawSet(VisualNode* node);
    void CheckParticleQuality();
    void ShowDebugOverlay();
    // The overlay's node at the top-left corner, for one interval; false when
    // no font can write the text.
    bool AddOverlayNode(const std::string& text);
    // The whole-window clip rectangle of a node; false when it is not drawn.
    bool ClipFor(VisualNode& node, float screenX, float screenY);

    IntrusivePtr<VexaEngine> engine_;
    bool started_ = false;
    int32_t clipX_ = 0, clipY_ = 0, clipW_ = 0, clipH_ = 0;
    int32_t drawn_ = 0;
    float textureSwitchShare_ = 0.0f;
    int64_t clearTime_ = 0;
    int64_t renderTime_ = 0;
    int64_t presentTime_ = 0;
    DrawSet drawSet_;
    PendingSet pendingSet_;
    IntrusivePtr<UpdateTask> task_;
    std::vector<VisualNode*> drawList_;
    int64_t lastQualityCheck_ = 0;
    int64_t lastOverlay_ = 0;
    bool toggleLatch_ = false;
    bool gameTimerWasRunning_ = true;
    bool systemTimerWasRunning_ = true;
};
