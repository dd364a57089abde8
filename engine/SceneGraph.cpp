// Sections: globals and the draw order; window set-up and lifetime;
// registration; drawing; the per-frame update; engine hooks; window operations.
#include "engine/SceneGraph.h"

#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "core/Clock.h"
#include "core/Core.h"
#include "core/Log.h"
#include "engine/Config.h"
#include "engine/InputManager.h"
#include "engine/KeyCodes.h"
#include "engine/SceneNode.h"
#include "engine/ScreenResolution.h"
#include "engine/SoundManager.h"

// --- globals and the draw order ---

float ScreenWidth = 800.0f;
float ScreenHeight = 600.0f;
// Both forced sides must be above zero to take effect; the window then takes this size and stays
// out of fullscreen, whatever the config says.
int32_t ForcedScreenWidth = 0;
int32_t ForcedScreenHeight = 0;
// System timer time, in milliseconds, up to which GUI input is to be blocked; pushed forward
// whenever the window loses or gains focus.
int64_t GUIInputBlockUntil = 0;
bool PauseSystemTimerWhenInactive = true;
int32_t ParticleQuality = 10;
int64_t DebugOverlayInterval = 500;
bool DebugOverlayExtended = false;

namespace {

// Both hooks may be null: the overlay then shows default GUI counts, or goes to the log instead of
// the screen.
SceneGraph::GuiCountsHook guiCountsHook = nullptr;
SceneGraph::OverlayTextHook overlayTextHook = nullptr;

// The overlay's look: dark text without shadow on a light, slightly
// transparent box, above every screen.
constexpr uint32_t kOverlayTextColour = 0xFF000000u;
constexpr uint32_t kOverlayBoxColour = 0xDDFFFFFFu;
constexpr int32_t kOverlayLayer = 100;

Core& TheCore() { return *Singleton<Core>::Instance(); }
Config& TheConfig() { return *Singleton<Config>::Instance(); }
int64_t SystemNow() { return TheCore().GetSystemTimer()->GetNow(); }

}  // namespace

// Sorts by visibility, spawner, layer, depth, texture, then address. Hidden nodes and spawners
// come last, which lets Render stop at the first of them. Within a layer the larger z is drawn
// first, so z 5 lies behind z 2. These keys must not change while a node sits in the draw set, or
// lookups by order miss it.
bool NodeDrawOrder(const VisualNode* a, const VisualNode* b)
{
    if (a->IsVisible() != b->IsVisible()) return a->IsVisible();
    if (a->IsSpawner() != b->IsSpawner()) return b->IsSpawner();
    if (a->GetLayer() != b->GetLayer()) return a->GetLayer() < b->GetLayer();
    // A NaN depth equals another NaN and lies behind every number, so the
    // order stays a strict weak order.
    const float za = a->GetWorldPosition().z, zb = b->GetWorldPosition().z;
    const bool nanA = std::isnan(za), nanB = std::isnan(zb);
    if (nanA != nanB) return nanA;
    if (!nanA && za != zb) return za > zb;
    const VexaTexture* ta = a->GetTexture().get();
    const VexaTexture* tb = b->GetTexture().get();
    // Equal depths are grouped by texture, so that neighbours can share a draw call.
    if (ta != tb) return std::less<const VexaTexture*>()(ta, tb);
    // The address settles remaining ties, so two different nodes never compare as equal.
    return std::less<const VisualNode*>()(a, b);
}

void SceneGraph::SetGuiCountsHook(GuiCountsHook hook) { guiCountsHook = hook; }

// Returns the hook it replaces, so a caller can put that one back later.
SceneGraph::OverlayTextHook SceneGraph::SetOverlayTextHook(OverlayTextHook hook)
{
    const OverlayTextHook previous = overlayTextHook;
    overlayTextHook = hook;
    return previous;
}

// --- window set-up and lifetime ---

SceneGraph::SceneGraph()
{
    SetUpWindow();
    SetExisting(this);
}

void SceneGraph::SetUpWindow()
{
    Config& config = TheConfig();
    ScreenResolution& modes = *Singleton<ScreenResolution>::Instance();
    const bool forced = ForcedScreenWidth > 0 && ForcedScreenHeight > 0;
    // A config size the display does not offer clears resolutionDetected, which sends it through
    // the detection below.
    if (!forced && !modes.HasMode(config.windowWidth, config.windowHeight)) {
        LOG_WARNING << "Current screen resolution is invalid: " << config.windowWidth << "x" << config.windowHeight;
        config.resolutionDetected = false;
    }
    if (!config.resolutionDetected) {
        LOG_INFO << "Detecting appropriate screen resolution...";
        config.windowWidth = 1024;
        config.windowHeight = 768;
        // The last mode in the list wins. With an empty list 1024x768 stands and
        // resolutionDetected stays false, so the next set-up tries again.
        if (!modes.GetModes().empty()) {
            config.resolutionDetected = true;
            config.windowWidth = modes.GetModes().back().width;
            config.windowHeight = modes.GetModes().back().height;
        }
    }

    engine_ = VexaEngine::GetInstance();
    engine_->SetUpdateCallback(&SceneGraph::OnUpdate);
    engine_->SetRenderCallback(&SceneGraph::OnRender);
    engine_->SetFocusCallbacks(&SceneGraph::OnFocusLost, &SceneGraph::OnFocusGained);
    engine_->SetMaxFPS(config.maxFps);
    engine_->SetWindowTitle(TheCore().name);

    bool fullscreen = false;
    if (forced) {
        SetWindowSize(ForcedScreenWidth, ForcedScreenHeight);
    } else {
        SetWindowSize(config.windowWidth, config.windowHeight);
        fullscreen = config.fullscreen;
    }
    engine_->SetFullscreen(fullscreen);

    started_ = engine_->Start();
    // On failure no update task is created; task_ stays empty, and the destructor relies on that.
    if (!started_) {
        LOG_FATAL << "Failed to initialize engine: " << SDL_GetError();
        engine_->Stop();
        TheCore().Shutdown(0);
        return;
    }
    SetSystemCursor(config.systemCursor);
    // From here on each run of the core's task list calls Update through this task.
    task_ = new UpdateTask;
    TheCore().GetTaskList().Add(task_, 0);
    LOG_INFO << "SceneGraph is constructed.";
}

SceneGraph::~SceneGraph()
{
    SetExisting(nullptr);
    // At process exit the Core may be gone before the graph, and its task list with it.
    if (task_ && !Singleton<Core>::IsDestroyed()) TheCore().GetTaskList().Remove(task_);
    engine_->Stop();
    engine_.reset();
    // Nodes that outlive the graph must not point at it.
    for (const VisualNodePtr& node : drawSet_) node->SetScene(nullptr);
    // Parked nodes need no such reset: RemoveNode cleared their scene when it parked them.
    drawSet_.clear();
    pendingSet_.clear();
    LOG_INFO << "SceneGraph::~SceneGraph" << ", node leaks: " << SceneNode::GetLivingCount();
    VexaEngine::ReleaseInstance();
}

// --- registration ---

bool SceneGraph::AddNode(HierarchyNode* node, bool recursive, bool registerNode)
{
    // The flags passed down are fixed: with registerNode false the node itself is left out, yet
    // its whole subtree is still registered.
    if (recursive && node->GetChildren())
        for (const HierarchyNodePtr& child : node->GetChildren()->nodes) AddNode(child.get(), true, true);
    // A node that already has a scene is skipped, so adding it twice does no harm. The cast
    // requires that registered nodes are VisualNodes.
    if (registerNode && !node->GetScene()) {
        drawSet_.insert(VisualNodePtr(static_cast<VisualNode*>(node)));
        node->SetScene(this);
    }
    return true;
}

// Takes a node out of the draw set, children first. With park it is kept in the pending set, and
// the next Render puts it back under its new sort keys; without park it leaves the pending set as
// well. With fromScene false only the children are removed, and the node itself stays.
bool SceneGraph::RemoveNode(HierarchyNode* node, bool recursive, bool fromScene, bool park)
{
    if (recursive && node->GetChildren()) {
        // A child's removal may change its parent's set.
        const std::vector<HierarchyNodePtr> children(node->GetChildren()->nodes.begin(),
                                                     node->GetChildren()->nodes.end());
        for (const HierarchyNodePtr& child : children) RemoveNode(child.get(), true, true, park);
    }
    if (!fromScene) return true;
    if (HierarchyNode* parent = node->GetParent()) parent->SetChildrenChanged(true);
    auto* visual = static_cast<VisualNode*>(node);
    if (node->GetScene() == this) {
        node->SetScene(nullptr);
        // Parked first: the draw set may hold the last reference.
        if (park) pendingSet_.emplace(visual, VisualNodePtr(visual));
        else pendingSet_.erase(visual);
        // Comes last because, for a node that is not parked, this may release the final reference
        // and destroy it.
        EraseFromDrawSet(visual);
    } else if (!park) {
        // Covers a node that was parked earlier and so has no scene: otherwise the next Render
        // would bring it back.
        pendingSet_.erase(visual);
    }
    return true;
}

void SceneGraph::EraseFromDrawSet(VisualNode* node)
{
    // The quick way: a search by the node's current keys, which finds it as long as they are those
    // it was inserted with.
    auto range = drawSet_.equal_range(VisualNodePtr(node));
    for (auto it = range.first; it != range.second; ++it) {
        if (it->get() == node) {
            drawSet_.erase(it);
            return;
        }
    }
    // Its sort keys changed without it being parked: found by identity.
    for (auto it = drawSet_.begin(); it != drawSet_.end(); ++it) {
        if (it->get() == node) {
            drawSet_.erase(it);
            return;
        }
    }
}

// --- drawing ---

void SceneGraph::BeginFrame()
{
    const int64_t start = GetPerformanceCounter();
    engine_->Clear();
    clearTime_ = GetPerformanceCounter() - start;
}

void SceneGraph::EndFrame()
{
    const int64_t start = GetPerformanceCounter();
    engine_->EndFrame();
    presentTime_ = GetPerformanceCounter() - start;
}

void SceneGraph::GetCurrentClip(int32_t& x, int32_t& y, int32_t& w, int32_t& h) const
{
    x = clipX_;
    y = clipY_;
    w = clipW_;
    h = clipH_;
}

// Draws one frame's nodes in three steps: parked nodes return to the draw set at their new place,
// the drawable ones are listed in order, then each is rendered. Clearing and presenting happen
// around it, in BeginFrame and EndFrame.
void SceneGraph::Render()
{
    const int64_t start = GetPerformanceCounter();
    // A copy with its own references, so the loop below does not depend on the pending set staying
    // unchanged while nodes are added.
    std::vector<VisualNodePtr> parked;
    parked.reserve(pendingSet_.size());
    for (const auto& entry : pendingSet_) parked.push_back(entry.second);
    // A parked node may have a scene again by now, for instance when its parked parent came
    // earlier in the list and added it as a child.
    for (const VisualNodePtr& node : parked)
        if (!node->GetScene()) AddNode(node.get(), true, true);

    drawn_ = 0;
    textureSwitchShare_ = 0.0f;
    drawList_.clear();
    drawList_.reserve(5000);
    int32_t switches = 0;
    const VexaTexture* previous = nullptr;
    for (const VisualNodePtr& node : drawSet_) {
        // The draw order puts hidden nodes and spawners at the end, so nothing after this one is
        // drawable.
        if (!node->IsVisible() || node->IsSpawner()) break;
        // Dead nodes can sit anywhere in the order and stay in the set until the next Update
        // removes them.
        if (!node->IsAlive()) continue;
        // Plain pointers: the draw set keeps the nodes alive while the list is drawn.
        drawList_.push_back(node.get());
        const VexaTexture* texture = node->GetTexture().get();
        // The first node counts as a switch. Textures A, A, B, A make 3 switches in 4 nodes, shown
        // as 75% in the overlay.
        if (drawn_ == 0 || texture != previous) ++switches;
        previous = texture;
        ++drawn_;
    }
    for (VisualNode* node : drawList_) RenderNode(*node);
    if (drawn_ > 0) textureSwitchShare_ = static_cast<float>(switches) / static_cast<float>(drawn_) * 100.0f;
    pendingSet_.clear();
    renderTime_ = GetPerformanceCounter() - start;
}

// Sets the clip rectangle for a node, or returns false when nothing of it can show. The node's
// rectangle is relative to its screen position: at 400, 300 a rectangle from -50, -20 to 50, 20
// becomes 350, 280 with size 100 by 40.
bool SceneGraph::ClipFor(VisualNode& node, float screenX, float screenY)
{
    float fx1 = 0, fy1 = 0, fx2 = 0, fy2 = 0;
    node.GetClipRect(fx1, fy1, fx2, fy2);
    const int64_t x1 = ClampToInt32(Round(fx1)), y1 = ClampToInt32(Round(fy1));
    const int64_t x2 = ClampToInt32(Round(fx2)), y2 = ClampToInt32(Round(fy2));
    // 64-bit, since the difference of two clamped 32-bit values can reach 4294967295.
    const int64_t w = x2 - x1, h = y2 - y1;
    int32_t x = 0, y = 0, cw = 0, ch = 0;
    // Both sides zero means the node has no clip, and four zeros go to the engine; just one side
    // zero is an empty area, so the node is not drawn.
    if (w != 0 || h != 0) {
        if (w == 0 || h == 0) return false;
        const int64_t left = ClampToInt32(screenX) + x1, top = ClampToInt32(screenY) + y1;
        if (left + w < 0 || left > ClampToInt32(ScreenWidth) || top + h < 0 || top > ClampToInt32(ScreenHeight))
            return false;
        x = ClampToInt32(static_cast<double>(left));
        y = ClampToInt32(static_cast<double>(top));
        cw = ClampToInt32(static_cast<double>(w));
        ch = ClampToInt32(static_cast<double>(h));
    }
    // The engine is told only about changes. The clip members must therefore match what it was
    // last given, or a needed change would be skipped.
    if (x != clipX_ || y != clipY_ || cw != clipW_ || ch != clipH_) {
        clipX_ = x;
        clipY_ = y;
        clipW_ = cw;
        clipH_ = ch;
        engine_->SetClipRect(x, y, cw, ch);
    }
    return true;
}

// Draws a node's sprite in one of three ways: as a plain scaled and turned sprite, stretched along
// a single axis, or as four separately computed corners when the node is vivid or has vertices of
// its own.
void SceneGraph::RenderNode(VisualNode& node)
{
    VexaSprite* sprite = node.GetSprite().get();
    if (!sprite) return;
    // World position 0, 0 is the middle of the window: in a window 800 wide, world x -400 is
    // screen x 0.
    const float screenX = ScreenWidth * 0.5f + node.GetWorldPosition().x;
    const float screenY = ScreenHeight * 0.5f + node.GetWorldPosition().y;
    const Mesh& mesh = node.GetMesh();
    const Vector2& worldScale = node.GetWorldScale();
    // Ignoring an axis drops the sprite's own scale on it too, not just the scale inherited from
    // the parents.
    const float sx = mesh.ignoreScaleX ? 1.0f : node.GetSpriteScale().x * worldScale.x;
    const float sy = mesh.ignoreScaleY ? 1.0f : node.GetSpriteScale().y * worldScale.y;
    const float angle = mesh.ignoreRotation ? node.GetRotation() : node.GetWorldRotation();
    if (!ClipFor(node, screenX, screenY)) return;

    if (mesh.ignoreScaleX == mesh.ignoreScaleY && !node.IsVivid() && !mesh.HasAnyVertex()) {
        sprite->DrawAt(screenX, screenY, angle, sx, sy);
        return;
    }
    if (mesh.ignoreScaleY != mesh.ignoreScaleX) {
        // One axis keeps its world scale: the quad is stretched along the turned
        // anchor vector only.
        const bool alongX = mesh.ignoreScaleY;
        const float anchor = alongX ? mesh.anchorX : mesh.anchorY;
        Vector2 v = alongX ? Vector2(-mesh.anchorX, 0.0f) : Vector2(0.0f, -mesh.anchorY);
        v.Rotate(angle);
        v = Vector2(v.x * worldScale.x, v.y * worldScale.y);
        // The stretch is how much the world scale lengthens the anchor vector: anchorX 10, no
        // rotation and a world scale of 3 along x turn length 10 into 30, so 3. An anchor near
        // zero gives 0 instead of a division by almost nothing.
        const float stretch = std::fabs(anchor) <= 1e-5f ? 0.0f : v.Length() / std::fabs(anchor);
        if (alongX) sprite->DrawAt(screenX, screenY, v.Angle(), stretch, 1.0f);
        else sprite->DrawAt(screenX, screenY, v.Angle(), 1.0f, stretch);
        return;
    }
    // Corner offsets from the anchor: width 100, anchorX 50 and sx 2 give left -100 and right 100.
    const float left = -mesh.anchorX * sx, right = (mesh.width - mesh.anchorX) * sx;
    const float top = -mesh.anchorY * sy, bottom = (mesh.height - mesh.anchorY) * sy;
    Vector2 corners[4] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    // Angles up to 0.005 radians, about 0.3 degrees, are treated as no rotation.
    const bool turned = std::fabs(angle) > 0.005f;
    const float c = std::cos(angle), s = std::sin(angle);
    for (int32_t i = 0; i < 4; ++i) {
        Vector2& p = corners[i];
        // A vertex set on the mesh replaces its corner; it is scaled, turned and moved like the
        // computed ones.
        if (mesh.HasVertex(i)) p = Vector2(mesh.vertices[i].x * sx, mesh.vertices[i].y * sy);
        if (turned) p = Vector2(c * p.x - s * p.y, s * p.x + c * p.y);
        p += Vector2(screenX, screenY);
        // Vivid nodes are snapped to whole pixels, and only after the move to the screen, since a
        // fractional position would undo it.
        if (node.IsVivid()) p = Vector2(std::floor(p.x), std::floor(p.y));
    }
    sprite->DrawVertices(corners[0].x, corners[0].y, corners[1].x, corners[1].y, corners[2].x, corners[2].y,
                         corners[3].x, corners[3].y);
}

// --- the per-frame update ---

void SceneGraph::UpdateTask::Update() { Singleton<SceneGraph>::Instance()->Update(); }

void SceneGraph::Update()
{
    // Works on copied references: a node's Update may add, remove or park nodes, which would break
    // a loop over the sets themselves. Parked nodes are included so that they do not miss an
    // update.
    std::vector<VisualNodePtr> nodes(drawSet_.begin(), drawSet_.end());
    nodes.reserve(nodes.size() + pendingSet_.size());
    for (const auto& entry : pendingSet_) nodes.push_back(entry.second);
    for (const VisualNodePtr& node : nodes)
        if (node->IsAlive() || node->IsSpawner()) node->Update();
    // Dead nodes go only after all updates have run, together with their children. Spawners stay
    // even when not alive.
    for (const VisualNodePtr& node : nodes)
        if (!node->IsAlive() && !node->IsSpawner()) RemoveNode(node.get(), true, true, false);
    CheckParticleQuality();
    ShowDebugOverlay();
}

void SceneGraph::CheckParticleQuality()
{
    const int64_t now = SystemNow();
    // Limits the check to once in more than two seconds, so quality does not change from frame to
    // frame.
    if (now - lastQualityCheck_ <= 2000) return;
    lastQualityCheck_ = now;
    const int32_t fps = engine_->GetFPS();
    if (fps < 20) ParticleQuality = 0;
    else if (fps < 100) ParticleQuality = 10;
    else ParticleQuality = std::min(ParticleQuality + 1, 10);
}

void SceneGraph::ShowDebugOverlay()
{
    const int64_t now = SystemNow();
    // While debugInfo is off lastOverlay_ stays as it is, so the overlay appears at the next
    // update after it is switched on, if the interval has passed.
    if (now - lastOverlay_ <= DebugOverlayInterval || !TheConfig().debugInfo) return;
    lastOverlay_ = now;
    const GuiCounts gui = guiCountsHook ? guiCountsHook() : GuiCounts{};
    const VexaResourceManager::TextureStats& tx = engine_->GetResourceManager().GetTextureStats();
    char text[512];
    // Cut off at 511 characters if longer; the task statistics are appended to the string
    // afterwards and are not bound by this buffer.
    std::snprintf(text, sizeof text,
                  "FPS: %d, nodes: %d (%d+%d/%d), scr: %d/%d, gui: %d, tasks: %d, tx: %d/%d(-%d %s), "
                  "txswitch: %.01f%%, render: %d/%d/%d ms",
                  engine_->GetFPS(), drawn_, static_cast<int>(drawSet_.size()), static_cast<int>(pendingSet_.size()),
                  SceneNode::GetLivingCount(), gui.screens, gui.livingScreens, gui.components,
                  static_cast<int>(TheCore().GetTaskList().GetTaskCount()), tx.total, tx.unlocked, tx.unloaded,
                  TextureIdleUnloading ? "ON" : "OFF", static_cast<double>(textureSwitchShare_),
                  static_cast<int>(TicksToMs(clearTime_)), static_cast<int>(TicksToMs(renderTime_)),
                  static_cast<int>(TicksToMs(presentTime_)));
    std::string overlay = text;
    if (DebugOverlayExtended) overlay += "\n" + TheCore().GetTaskList().GetStatisticsText();
    // Without the languages' font the overlay goes to the log.
    if (!AddOverlayNode(overlay)) LOG_INFO << overlay;
}

bool SceneGraph::AddOverlayNode(const std::string& text)
{
    if (!overlayTextHook) return false;
    SceneNodePtr node(new SceneNode);
    // The window's top-left corner, as world coordinates start at its middle.
    node->SetPosition(Vector3(-ScreenWidth * 0.5f, -ScreenHeight * 0.5f, 0.0f), true);
    // Before the text: its nodes take their parent's layer.
    node->SetLayer(kOverlayLayer, false);
    // A new one comes every interval; each outlives it by a millisecond, so
    // that one is always on screen.
    node->SetLifetime(DebugOverlayInterval + 1);
    // When the hook fails the node has not been added to the graph yet, so it is simply dropped
    // and the caller logs the text.
    if (!overlayTextHook(text, *node, kOverlayTextColour, -1, kOverlayTextColour)) return false;
    Vector2 lt, rb;
    node->GetBounds(lt, rb, false, false);
    // The box takes its size from the finished text, so it can be made only after the hook has
    // run; empty bounds get no box.
    if (rb.x > lt.x && rb.y > lt.y) {
        Mesh box(rb.x - lt.x, rb.y - lt.y, -1, -1);
        box.anchorX = 0.0f;
        box.anchorY = 0.0f;
        box.SetColor(kOverlayBoxColour);
        node->SetMesh(box);
    }
    // Recursive, so that the nodes the hook placed under this one are registered as well.
    AddNode(node.get(), true, true);
    return true;
}

// --- engine hooks ---

bool SceneGraph::OnUpdate() { return !TheCore().GetTaskList().Run(); }

void SceneGraph::OnRender()
{
    SceneGraph& graph = *Singleton<SceneGraph>::Instance();
    graph.BeginFrame();
    graph.Render();
    graph.EndFrame();
    Keyboard keyboard;
    const bool toggle =
        keyboard.IsKeyDown(KEY_RETURN) && (keyboard.IsKeyDown(KEY_ALT) || keyboard.IsKeyDown(KEY_LALT));
    // The latch holds the previous frame's key state, so keeping Alt+Enter pressed toggles once,
    // not on every frame.
    if (toggle && !graph.toggleLatch_) graph.SetWindowed(!graph.IsWindowed());
    graph.toggleLatch_ = toggle;
}

void SceneGraph::OnFocusLost()
{
    SceneGraph& graph = *Singleton<SceneGraph>::Instance();
    SoundManager& sound = *Singleton<SoundManager>::Instance();
    sound.SetVolume(0.0f, SoundManager::kEffects);
    sound.SetVolume(0.0f, SoundManager::kMusic);
    Core& core = TheCore();
    // Read before the system timer may stop below.
    GUIInputBlockUntil = SystemNow() + 1000;
    // The timers' states are recorded before they are stopped, so that a game already paused is
    // still paused when focus returns. This expects a loss and a gain to alternate: a second loss
    // in a row would record stopped timers.
    graph.gameTimerWasRunning_ = core.GetGameTimer()->IsRunning();
    core.GetGameTimer()->SetRunning(false);
    graph.systemTimerWasRunning_ = core.GetSystemTimer()->IsRunning();
    if (PauseSystemTimerWhenInactive) core.GetSystemTimer()->SetRunning(false);
    core.SetActive(false);
    graph.engine_->SetMaxFPS(10);
}

void SceneGraph::OnFocusGained()
{
    SceneGraph& graph = *Singleton<SceneGraph>::Instance();
    Config& config = TheConfig();
    SoundManager& sound = *Singleton<SoundManager>::Instance();
    // The loss of focus muted only the sound manager; the config still holds the user's volumes.
    sound.SetVolume(config.soundVolume, SoundManager::kEffects);
    sound.SetVolume(config.musicVolume, SoundManager::kMusic);
    Core& core = TheCore();
    core.GetGameTimer()->SetRunning(graph.gameTimerWasRunning_);
    core.GetSystemTimer()->SetRunning(graph.systemTimerWasRunning_);
    // Taken once the system timer has its earlier state back; replaces the longer block set when
    // focus was lost.
    GUIInputBlockUntil = SystemNow() + 500;
    core.SetActive(true);
    graph.engine_->SetMaxFPS(config.maxFps);
}

// --- window operations ---

void SceneGraph::SetWindowSize(int32_t w, int32_t h)
{
    engine_->SetWindowSize(w, h);
    // Rendering centres the world by these globals, so they must change together with the window's
    // size.
    ScreenWidth = static_cast<float>(w);
    ScreenHeight = static_cast<float>(h);
}

void SceneGraph::SetWindowed(bool windowed)
{
    TheConfig().fullscreen = !windowed;
    // IsWindowed asks the engine, not the config just written, so the mode is switched only on a
    // real change.
    if (windowed != IsWindowed()) engine_->SetFullscreen(!windowed);
}

bool SceneGraph::IsWindowed() const { return !engine_->IsFullscreen(); }

void SceneGraph::SetSystemCursor(bool on)
{
    TheConfig().systemCursor = on;
    // HideCursor takes the opposite sense: on = false passes true.
    if (on != engine_->IsCursorShown()) engine_->HideCursor(!on);
}

void SceneGraph::Run() { engine_->Run(); }
