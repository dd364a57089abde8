// Sections: registration and selection; the per-pass update; hints.
#include "engine/GameMouse.h"

#include <cmath>
#include <limits>

#include "core/Core.h"
#include "core/Log.h"
#include "core/Singleton.h"
#include "core/TextUtils.h"
#include "engine/ColorManager.h"
#include "engine/Config.h"
#include "engine/InputManager.h"
#include "engine/NodeScene.h"
#include "engine/SceneGraph.h"
#include "engine/SceneRepository.h"

Vector2 HintPadding{12, 10};
uint32_t HintBackgroundColor = 0xAA000000u;
uint32_t HintFrameColor = 0xAA000000u;
std::string HintColorPrefix;

namespace {

// Null until a builder is installed; MakeTextHint then leaves its node without text.
GameMouse::TextBuilder textBuilder = nullptr;

SceneNodePtr CloneOf(const SceneNodePtr& node) { return IntrusivePtrCast<SceneNode>(node->Clone(true)); }

void Unhang(const SceneNodePtr& node)
{
    if (HierarchyNode* parent = node->GetParent()) parent->Detach(HierarchyNodePtr(node), true);
}

SceneNodePtr EdgeNode(float w, float h, float anchorX, float anchorY, float x, float y)
{
    SceneNodePtr edge(new SceneNode);
    Mesh mesh(w, h, -1, -1);
    mesh.anchorX = anchorX;
    mesh.anchorY = anchorY;
    mesh.SetColor(HintFrameColor);
    edge->SetMesh(mesh);
    edge->SetPosition(Vector3(x, y, -2), true);
    return edge;
}

// The settings' system cursor as the mouse last saw it.
bool& SystemCursorCopy()
{
    // Filled from the settings on the first call, so the first Update sees no change and asks for
    // no refresh on its account.
    static bool copy = Singleton<Config>::Instance()->systemCursor;
    return copy;
}

}  // namespace

void GameMouse::SetTextBuilder(TextBuilder builder) { textBuilder = builder; }

// --- registration and selection ---

GameMouse::GameMouse() : Task("*GameMouse"), timer_(Singleton<Core>::Instance()->GetGameTimer()), root_(new SceneNode)
{
    root_->SetTimer(timer_, true, true);
    root_->SetLayer(kLayer, true);
    if (NodeScene* scene = NodeScene::Existing()) scene->AddNode(root_.get(), true, true);
}

GameMouse::~GameMouse()
{
    if (NodeScene* scene = NodeScene::Existing()) scene->RemoveNode(root_.get(), true, true, false);
}

// Keeps the data as a template: UpdateCursor shows clones of its node, not the node itself. A
// later registration of the same id replaces the earlier one.
bool GameMouse::RegisterCursor(int32_t id, const CursorDataPtr& data)
{
    if (!data || !data->node) {
        LOG_ERROR << "Unable to register cursor " << id << ": invalid data.";
        return false;
    }
    data->node->SetLayer(kLayer, true);
    data->node->SetVivid(true);
    cursors_[id] = data;
    if (id == cursorId_) {
        // SetCursor ignores the id already selected, so the selection is first moved to a value
        // that differs. This way cursor 0, selected from the start, takes its shape as soon as it
        // is registered, and a re-registered current cursor is redrawn.
        cursorId_ = std::numeric_limits<int32_t>::min();
        SetCursor(id);
    }
    return true;
}

bool GameMouse::RegisterCursor(const XMLElement& element)
{
    CursorDataPtr data(new CursorData);
    for (const XMLElement::Child& child : element.GetChildren()) {
        if (child.first == "node")
            data->node = Singleton<SceneRepository>::Instance()->LoadNode(*child.second, SceneNodePtr(), std::string());
        else if (child.first == "hintoffset") SceneRepository::ParsePosition(*child.second, data->hintOffset);
        else if (child.first == "modoffset") SceneRepository::ParsePosition(*child.second, data->modOffset);
    }
    return RegisterCursor(StrToInt(element.GetAttribute("id")), data);
}

// Works like RegisterCursor, but the selection starts at -1, so a mod registered as 3 shows only
// after SetCursorMod(3).
bool GameMouse::RegisterCursorMod(int32_t id, const SceneNodePtr& node)
{
    if (!node) {
        LOG_ERROR << "Unable to register cursor mod: " << id << ": invalid node.";
        return false;
    }
    node->SetLayer(kLayer, true);
    node->SetVivid(true);
    mods_[id] = node;
    if (id == modId_) {
        modId_ = std::numeric_limits<int32_t>::min();
        SetCursorMod(id);
    }
    return true;
}

bool GameMouse::RegisterCursorMod(const XMLElement& element)
{
    SceneNodePtr node = Singleton<SceneRepository>::Instance()->LoadNode(element, SceneNodePtr(), std::string());
    return RegisterCursorMod(StrToInt(element.GetAttribute("id")), node);
}

// Only marks the cursor dirty; the next UpdateCursor builds the nodes. False means the id was
// selected already, not that it is unregistered.
bool GameMouse::SetCursor(int32_t id)
{
    if (id == cursorId_) return false;
    cursorId_ = id;
    dirty_ = true;
    const auto found = cursors_.find(id);
    // An unregistered id keeps the shape it had.
    if (found != cursors_.end()) cursorData_ = found->second;
    return true;
}

bool GameMouse::SetCursorMod(int32_t id)
{
    if (id == modId_) return false;
    modId_ = id;
    dirty_ = true;
    // Unlike a cursor, an unregistered mod id clears the overlay, so selecting such an id takes
    // the mod off.
    modTemplate_.reset();
    const auto found = mods_.find(id);
    if (found != mods_.end()) modTemplate_ = found->second;
    return true;
}

void GameMouse::SetVisible(bool on)
{
    visible_ = on;
    // Visibility is applied while the cursor is rebuilt, so a forced rebuild makes the change show
    // at once.
    UpdateCursor(true);
}

// --- the per-pass update ---

void GameMouse::Update()
{
    bool refresh = false;
    const bool systemCursor = Singleton<Config>::Instance()->systemCursor;
    if (systemCursor != SystemCursorCopy()) {
        SystemCursorCopy() = systemCursor;
        refresh = true;
    }
    InputManager& input = *Singleton<InputManager>::Instance();
    Pointer& pointer = input.GetPointer();
    const bool pressed = pointer.IsPressed();
    const float px = static_cast<float>(pressed ? pointer.GetX() : input.GetMouse().GetX());
    const float py = static_cast<float>(pressed ? pointer.GetY() : input.GetMouse().GetY());
    // Window pixels count from the top-left corner, scene positions from the centre: on a 1024 x
    // 768 screen pixel (0, 0) becomes (-512, -384).
    const Vector3 position(px - ScreenWidth / 2, py - ScreenHeight / 2, 0);
    const Vector3& at = root_->GetPosition();
    // Movement under one pixel on both axes counts as rest. The result is taken before
    // SetPosition, since the comparison needs the root's old position.
    const bool moved = std::fabs(position.x - at.x) >= 1 || std::fabs(position.y - at.y) >= 1;
    if (moved) {
        if (touchHidden_) refresh = true;
        touchHidden_ = false;
        root_->SetPosition(position, true);
    } else if (!touchHidden_) {
        // A finger that rests hides the cursor until the pointer moves again.
        touchHidden_ = pressed;
        if (touchHidden_) refresh = true;
    }
    UpdateCursor(refresh);
    if (moved) UpdateHintPosition();
}

// Replaces the shown nodes by fresh clones of the selected cursor and mod. Without cursor data it
// returns before clearing dirty_, so the request waits until a cursor is registered.
void GameMouse::UpdateCursor(bool refresh)
{
    if (!(dirty_ || refresh) || !cursorData_) return;
    if (cursorNode_) {
        Unhang(cursorNode_);
        cursorNode_.reset();
    }
    dirty_ = false;
    cursorNode_ = CloneOf(cursorData_->node);
    if (modTemplate_) {
        SceneNodePtr mod = CloneOf(modTemplate_);
        mod->SetPosition(cursorData_->modOffset, true);
        cursorNode_->Attach(HierarchyNodePtr(mod));
    }
    const bool shown = visible_ && !touchHidden_ && !Singleton<Config>::Instance()->systemCursor;
    cursorNode_->SetVisible(shown, true, true);
    root_->Attach(HierarchyNodePtr(cursorNode_));
    UpdateHintPosition();
}

// --- hints ---

void GameMouse::DropHint(bool clearKeyframes)
{
    if (!hintNode_) return;
    if (clearKeyframes) hintNode_->ClearKeyframes();
    if (NodeScene* scene = NodeScene::Existing()) scene->RemoveNode(hintNode_.get(), true, true, false);
    root_->Detach(HierarchyNodePtr(hintNode_), true);
    hintNode_.reset();
}

void GameMouse::SetHint(const std::string& text)
{
    DropHint(true);
    hintNode_ = MakeTextHint(text, hintSize_);
    root_->Attach(HierarchyNodePtr(hintNode_));
    UpdateHintPosition();
}

void GameMouse::SetHintNode(const SceneNodePtr& node)
{
    // A hint node belongs to its component, which shows it again later with
    // its animation whole.
    DropHint(false);
    if (!node) return;
    hintNode_ = node;
    Vector2 lt, rb;
    node->GetBounds(lt, rb, true, false);
    // Bounds whose right lies before the left, or bottom before the top, count as size zero.
    hintSize_ = rb.x >= lt.x && rb.y >= lt.y ? Vector2(rb.x - lt.x, rb.y - lt.y) : Vector2();
    root_->Attach(HierarchyNodePtr(hintNode_));
    UpdateHintPosition();
}

SceneNodePtr GameMouse::MakeTextHint(const std::string& text, Vector2& size) const
{
    SceneNodePtr node(new SceneNode);
    ColorManager& colours = *Singleton<ColorManager>::Instance();
    // The colour manager is shared, so its prefix is put back after the text is built.
    const std::string saved = colours.GetNamePrefix();
    if (!HintColorPrefix.empty()) colours.SetNamePrefix(HintColorPrefix);
    if (textBuilder) textBuilder(text, *node);
    colours.SetNamePrefix(saved);
    return MakeHintBox(node, size);
}

// Adds a background and frame around the content and may return a new parent instead of the node
// passed in, so callers must use the result. The size given back is the content's, without
// padding.
SceneNodePtr GameMouse::MakeHintBox(const SceneNodePtr& node, Vector2& size) const
{
    const Vector2& pad = HintPadding;
    Vector2 min, max;
    node->GetBounds(min, max, true, false);
    if (max.x < min.x || max.y < min.y) min = max = Vector2();
    size = Vector2(max.x - min.x, max.y - min.y);
    if (size.x > 2 && size.y > 2) {
        SceneNodePtr background(new SceneNode);
        // With the default padding of 12 x 10, content of 100 x 20 gets a 112 x 30 mesh anchored
        // at (6, 5), which leaves half the padding on each side.
        Mesh mesh(size.x + pad.x, size.y + pad.y, -1, -1);
        mesh.anchorX = pad.x / 2;
        mesh.anchorY = pad.y / 2;
        mesh.SetColor(HintBackgroundColor);
        background->SetMesh(mesh);
        background->SetPosition(Vector3(min.x, min.y, 0.01f), true);
        node->Attach(HierarchyNodePtr(background));
        // A value above 0x00FFFFFF has a non-zero alpha byte. The two default colours are equal,
        // so there is no frame by default.
        if (HintFrameColor != HintBackgroundColor && HintFrameColor > 0x00FFFFFFu) {
            const float w = size.x + pad.x, h = size.y + pad.y + 1;
            node->Attach(HierarchyNodePtr(EdgeNode(w, 1, pad.x / 2, 0.5f, min.x, min.y - pad.y / 2)));
            node->Attach(HierarchyNodePtr(EdgeNode(w, 1, pad.x / 2, 0.5f, min.x, max.y + pad.y / 2)));
            node->Attach(HierarchyNodePtr(EdgeNode(1, h, 0.5f, pad.y / 2, min.x - pad.x / 2, min.y)));
            node->Attach(HierarchyNodePtr(EdgeNode(1, h, 0.5f, pad.y / 2, max.x + pad.x / 2, min.y)));
        }
        node->SetLayer(node->GetLayer(), true);
    }
    SceneNodePtr result = node;
    if (min.x < -1 || min.y < -1) {
        // The content's top-left corner at the parent's origin.
        result = SceneNodePtr(new SceneNode);
        result->SetTimer(node->GetTimer(), false, true);
        // Content whose bounds start at (-50, -8) moves to (50, 8).
        node->SetPosition(Vector3(-min.x, -min.y, -1), true);
        result->Attach(HierarchyNodePtr(node));
    }
    result->SetLayer(kLayer, true);
    return result;
}

// Places the hint beside the cursor, pushes it back inside the screen and, if it would then cover
// the cursor, lifts it above. On a 1024 x 768 screen with a 100 x 20 hint, default padding and
// offsets and the cursor at (450, 360), w is 112 and h is 40; q starts at (456, 376), is clamped
// to (400, 344), then moves up to y 310, and the node is set to (-44, -34).
void GameMouse::UpdateHintPosition()
{
    if (!hintNode_) return;
    const Vector2& pad = HintPadding;
    const float w = hintSize_.x + pad.x, h = hintSize_.y + pad.y + 10;
    const float hw = ScreenWidth / 2, hh = ScreenHeight / 2;
    const Vector3 cursor = root_->GetPosition();
    const Vector3 offset = cursorData_ ? cursorData_->hintOffset : Vector3();
    Vector3 q = cursor + offset + hintExtraOffset_;
    if (q.x + w > hw) q.x = hw - w;
    // A hint that starts a full screen width or more left of the centre is left there; nearer ones
    // are pulled back in.
    if (-2 * hw < q.x && q.x < -hw) q.x = -hw;
    if (q.y + h > hh) q.y = hh - h;
    if (q.y < -hh) q.y = -hh;
    // The hint counts as covering the cursor from 10 pixels before its left and top sides; it
    // moves up only if there is room above.
    if (cursor.x >= q.x - 10 && cursor.x <= q.x + w && cursor.y >= q.y - 10 && cursor.y <= q.y + h &&
        cursor.y - h - 10 > -hh)
        q.y = cursor.y - h - 10;
    // The offset counts twice, as the hint has always been placed.
    hintNode_->SetPosition(q - cursor + offset, true);
}
