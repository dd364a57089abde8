// Sections: life; loading; the tree and its widgets; closing; focus.
#include "gui/GUIScreen.h"

#include <algorithm>

#include "core/Core.h"
#include "core/Log.h"
#include "core/Singleton.h"
#include "core/TextUtils.h"
#include "engine/SceneGraph.h"
#include "engine/SceneRepository.h"
#include "gui/GUIManager.h"
#include "gui/GUIEditBox.h"
#include "gui/GUIGrid.h"
#include "gui/GUIList.h"
#include "gui/GUIProgressBar.h"
#include "gui/GUIScrollArea.h"
#include "gui/GUIScrollBar.h"
#include "gui/GUITab.h"
#include "gui/LocaleManager.h"
#include "gui/MarkupNodes.h"

namespace {

GUIManager& Manager() { return *Singleton<GUIManager>::Instance(); }
int64_t SystemNow() { return Singleton<Core>::Instance()->GetSystemTimer()->GetNow(); }

// Hint texts in the language's first font, white, without shadow.
bool BuildHintText(const std::string& text, SceneNode& parent)
{
    return CreateMarkupTextNode(text, parent, 0, 0xFFFFFFFFu, -1, 0xFF000000u);
}

// Chinese, Korean and Japanese in the language table.
bool IsCJKLanguage(int32_t language) { return language >= 8 && language <= 10; }

}  // namespace

// --- life ---

GUIScreen::GUIScreen() : root_(new GUIComponent)
{
    // Must precede Start: widgets made while the tree loads look up their parent's screen to
    // register with it.
    root_->SetScreen(this);
    // The screens' hints are the toolkit's markup texts.
    GameMouse::SetTextBuilder(&BuildHintText);
    // The mouse is the manager's, not this screen's, so an offset set earlier is cleared here.
    GameMouse& mouse = Manager().GetMouse();
    mouse.SetHintExtraOffset(Vector3());
    if (!mouse.IsVisible()) mouse.SetVisible(true);
}

GUIScreen::~GUIScreen()
{
    // Another screen may have taken the cursor over since; its claim is left in place.
    if (CursorOwnerScreenId == GetId()) CursorOwnerScreenId = 0;
    root_->RemoveAllChildren();
    root_->Detach();
    root_.reset();
    std::vector<GUIBaseObjectPtr> objects;
    // UnregisterObject erases from objects_, so the loop runs over a list of its own, which also
    // keeps the widgets alive until all are detached.
    objects.swap(objects_);
    for (const GUIBaseObjectPtr& object : objects) object->Detach();
    disconnect_all();
}

// --- loading ---

void GUIScreen::ReadHitArea(const XMLElement& element)
{
    HitArea area;
    // The corners may come in any order and under either name; IsInHitArea sorts their
    // coordinates.
    for (const XMLElement::Child& child : element.GetChildren()) {
        if (child.first == "lefttop" || child.first == "topleft")
            SceneRepository::ParsePoint(*child.second, area.leftTop);
        else if (child.first == "rightbottom" || child.first == "bottomright")
            SceneRepository::ParsePoint(*child.second, area.rightBottom);
    }
    hitAreas_.push_back(area);
}

// Returns false when the document cannot be had or no root component loads. The layer, the cursor
// and the name may have been changed by then.
bool GUIScreen::Start(const std::string& file)
{
    file_ = file;
    IntrusivePtr<XMLElement> document = Singleton<SceneRepository>::Instance()->GetXML(file);
    if (!document) return false;
    const XMLElement& top = *document;
    cjk_ = IsCJKLanguage(Singleton<LocaleManager>::Instance()->GetCurrentLanguage());
    // A negative layer means none chosen yet, which the check after the first pass relies on.
    SetLayer(-1);
    // Has to be read before SetCursor replaces the selection.
    savedCursor_ = Manager().GetSelectedCursor();
    SetCursor(0);
    loaded_ = false;
    // The layer comes first, wherever the file writes it: the root's visuals are
    // played on it while they load.
    for (const XMLElement::Child& child : top.GetChildren())
        if (child.first == "layer") SetLayer(StrToInt(child.second->GetText()));
    // Covers a file without a layer as well as one that writes a negative number.
    if (GetLayer() < 0) SetLayer(Manager().GetFreeLayer());
    // The second pass takes the rest. Once a root component has loaded, further ones are ignored.
    for (const XMLElement::Child& child : top.GetChildren()) {
        if (child.first == "name") SetName(child.second->GetText());
        else if (child.first == "hitarea") ReadHitArea(*child.second);
        else if (child.first == "rootcomponent" && !loaded_) loaded_ = root_->LoadFromXML(*child.second);
    }
    if (!loaded_) {
        LOG_WARNING << file << ": incorrect format";
        return false;
    }
    if (root_->GetNode()) Singleton<SceneGraph>::Instance()->AddNode(root_->GetNode().get(), true, true);
    LOG_INFO << "Loaded: " << file;
    // A box focused during loading keeps the focus.
    if (!GetFocusedEditBox()) MoveFocus(false, true);
    return loaded_;
}

void GUIScreen::Update()
{
    // Removing the screen from the manager below may drop the last outside reference, yet members
    // are still used afterwards and the callback receives the screen.
    const GUIScreenPtr self(this);
    Screen::Update();
    if (!loaded_) return;
    // No input pass runs while the application is inactive: carets hide here.
    if (!Singleton<Core>::Instance()->IsActive())
        for (const GUIBaseObjectPtr& object : objects_)
            if (auto* box = dynamic_cast<GUIEditBox*>(object.get())) box->HideCaret();
    // Input, cursor ownership and the hint are taken over on the first update after a successful
    // load, not in Start.
    if (!firstUpdateDone_) {
        firstUpdateDone_ = true;
        input_.started = true;
        CursorOwnerScreenId = GetId();
        Manager().ShowHint(std::string(), SceneNodePtr());
        root_->RefreshNodeVisibility();
    }
    // The end of what Close began: once the root's node is no longer alive, the screen leaves the
    // manager and the callback is told.
    if (root_->GetNode() && !root_->GetNode()->IsAlive()) {
        Manager().RemoveScreen(this);
        // The member is cleared before the call, so one Close gives one call, and a callback
        // stored during it is not lost.
        GUIScreenCallback callback = closeCallback_;
        closeCallback_ = nullptr;
        if (callback) callback(self);
    }
    lastUpdate_ = SystemNow();
}

void GUIScreen::OnActivate() { root_->Reset(); }

// --- the tree and its widgets ---

GUIComponentPtr GUIScreen::GetComponent(const std::string& name) const
{
    // A miss is logged and returned as null, so callers have to check.
    GUIComponentPtr found = root_ ? root_->FindChild(name) : GUIComponentPtr();
    if (!found) LOG_WARNING << file_ << ": component not found: " << name;
    return found;
}

// The first registered widget of that name wins. With a component given, the widget's parents are
// walked upwards, so it may sit at any depth below that component or directly in it.
GUIBaseObjectPtr GUIScreen::GetObject(const std::string& name, const GUIComponent* within) const
{
    for (const GUIBaseObjectPtr& object : objects_) {
        if (object->GetName() != name) continue;
        if (!within) return object;
        for (const GUIComponent* c = object->GetParentComponent(); c; c = c->GetParent())
            if (c == within) return object;
    }
    LOG_WARNING << "GUIBaseObject not found: " << name;
    return GUIBaseObjectPtr();
}

void GUIScreen::CreateWidget(const std::string& kind, GUIComponent& parent, const XMLElement& element)
{
    // The widget registers itself; the screen's list holds it.
    if (kind == "progressbar") {
        // A bar whose Create failed has not registered itself and is destroyed with this pointer.
        GUIBaseObjectPtr bar(new GUIProgressBar(&parent, element));
        return;
    }
    if (kind == "editbox") {
        GUIBaseObjectPtr box(new GUIEditBox(&parent, element));
        return;
    }
    if (kind == "scrollbar") {
        GUIBaseObjectPtr bar(new GUIScrollBar(&parent, element));
        return;
    }
    if (kind == "scrollarea") {
        GUIBaseObjectPtr area(new GUIScrollArea(&parent, element));
        return;
    }
    if (kind == "tabsheets") {
        GUIBaseObjectPtr tabs(new GUITab(&parent, element));
        return;
    }
    if (kind == "grid") return static_cast<void>(GUIBaseObjectPtr(new GUIGrid(&parent, element)));
    if (kind == "list") return static_cast<void>(GUIBaseObjectPtr(new GUIList(&parent, element)));
    LOG_WARNING << file_ << ": widget not available: " << kind;
}

void GUIScreen::RegisterObject(const GUIBaseObjectPtr& widget)
{
    if (widget) objects_.push_back(widget);
}

// Removes each entry of the widget without detaching it. The list may hold the last reference, so
// the widget can be destroyed here.
void GUIScreen::UnregisterObject(GUIBaseObject* widget)
{
    objects_.erase(std::remove_if(objects_.begin(), objects_.end(),
                                  [widget](const GUIBaseObjectPtr& o) { return o.get() == widget; }),
                   objects_.end());
}

void GUIScreen::DetachObjectsOf(GUIComponent* component)
{
    // Collected first because detaching may change objects_ during a walk over it. Widgets of
    // child components are not included.
    std::vector<GUIBaseObjectPtr> declared;
    for (const GUIBaseObjectPtr& object : objects_)
        if (object->GetParentComponent() == component) declared.push_back(object);
    for (const GUIBaseObjectPtr& object : declared) object->Detach();
}

bool GUIScreen::IsAnyDragging() const
{
    for (const GUIBaseObjectPtr& object : objects_)
        if (object->IsDragging()) return true;
    return false;
}

bool GUIScreen::IsInHitArea(const Vector2& p) const
{
    // A screen that declares no areas takes hits everywhere.
    if (hitAreas_.empty()) return true;
    for (const HitArea& area : hitAreas_) {
        // Corners (200, 10) and (50, 90) become x 50 to 200 and y 10 to 90. The edges count as
        // inside, with a small margin for rounding.
        const float x1 = std::min(area.leftTop.x, area.rightBottom.x), x2 = std::max(area.leftTop.x, area.rightBottom.x);
        const float y1 = std::min(area.leftTop.y, area.rightBottom.y), y2 = std::max(area.leftTop.y, area.rightBottom.y);
        if (x1 - 0.0001f <= p.x && p.x <= x2 + 0.0001f && y1 - 0.0001f <= p.y && p.y <= y2 + 0.0001f) return true;
    }
    return false;
}

// --- closing ---

void GUIScreen::Close(GUIScreenCallback callback)
{
    // Closing is not immediate: the tree gets its destroy event, and Update finishes the job
    // later. A second Close before that replaces the callback.
    root_->SendEvent(kEventDestroy, kNoEventPosition, kNoEventPosition);
    closeCallback_ = callback;
}

// --- focus ---

std::vector<GUIBaseObject*> GUIScreen::AttachedEditBoxes() const
{
    // Lists focusable widgets whose root component still has a parent, in order of registration,
    // which is also the order MoveFocus follows. The pointers are not counted and hold only as
    // long as objects_ keeps the widgets.
    std::vector<GUIBaseObject*> boxes;
    for (const GUIBaseObjectPtr& object : objects_)
        if (dynamic_cast<GUIFocusable*>(object.get()) && object->GetRootComponent() &&
            object->GetRootComponent()->GetParent())
            boxes.push_back(object.get());
    return boxes;
}

GUIBaseObjectPtr GUIScreen::GetFocusedEditBox() const
{
    for (GUIBaseObject* box : AttachedEditBoxes())
        if (dynamic_cast<GUIFocusable*>(box)->IsFocused()) return GUIBaseObjectPtr(box);
    return GUIBaseObjectPtr();
}

// Gives the focus to one box and takes it from the others, ending their drags. Null, or a box that
// is not editable, leaves no box focused.
void GUIScreen::SetFocus(GUIBaseObject* editBox)
{
    if (!IsAlive()) return;
    for (GUIBaseObject* box : AttachedEditBoxes()) {
        GUIFocusable& focusable = *dynamic_cast<GUIFocusable*>(box);
        box->SetDragging(false);
        focusable.SetFocused(box == editBox && focusable.IsEditable());
    }
}

void GUIScreen::MoveFocus(bool selectText, bool forward)
{
    if (!IsAlive()) return;
    const std::vector<GUIBaseObject*> boxes = AttachedEditBoxes();
    const int32_t n = static_cast<int32_t>(boxes.size());
    // With fewer than two boxes there is nowhere to move, and the focus stays as it is.
    if (n < 2) return;
    int32_t f = -1;
    for (int32_t i = 0; i < n && f < 0; ++i)
        if (dynamic_cast<GUIFocusable*>(boxes[i])->IsFocused()) f = i;
    for (int32_t k = 1; k < n; ++k) {
        // Adding n keeps the dividend from going negative. With three boxes, forward from 2 tries
        // 0, then 1; backward from 0 tries 2, then 1.
        const int32_t i = forward ? (f + n + k) % n : (f + n - k) % n;
        GUIFocusable& candidate = *dynamic_cast<GUIFocusable*>(boxes[i]);
        // Passed over here because SetFocus on a box that is not editable would clear the present
        // focus and set none.
        if (candidate.GetEditingMode() != 2 || !candidate.IsEditable()) continue;
        SetFocus(boxes[i]);
        if (selectText) candidate.SelectAll();
        return;
    }
}
