// Sections: construction; the XML format; the tree; flags and data.
#include "gui/GUIComponent.h"

#include <set>

#include "core/BaseFile.h"
#include "core/Log.h"
#include "core/Singleton.h"
#include "core/TextUtils.h"
#include "engine/ColorManager.h"
#include "engine/KeyCodes.h"
#include "engine/SceneGraph.h"
#include "engine/SceneRepository.h"
#include "engine/SizeValue.h"
#include "gui/GUICounts.h"
#include "gui/LocaleManager.h"

namespace {

SceneRepository& Repository() { return *Singleton<SceneRepository>::Instance(); }

// Component files being read, one inside the other: a file that includes
// itself, directly or through others, is refused instead of read for ever.
std::set<std::string>& FilesBeingLoaded()
{
    // One set shared by nested loads. The keys are normalized paths, so that two spellings of one
    // file can match.
    static std::set<std::string> files;
    return files;
}

}  // namespace

// --- construction ---

GUIComponent::GUIComponent() { ++LivingComponentCount; }

// A refused or failed load still leaves an object, but one with a null parent_ and outside the
// parent's children. ReadInclude tells failure by that pointer.
GUIComponent::GUIComponent(GUIComponent* parent, const std::string& file)
{
    ++LivingComponentCount;
    if (!parent || !parent->screen_) return;
    const std::string key = NormalizePath(file);
    // With a including b and b including a, the third load finds a still in the set and stops.
    if (FilesBeingLoaded().count(key)) {
        LOG_ERROR << "Unable to load GUIComponent from " << file << ": the file includes itself";
        return;
    }
    IntrusivePtr<XMLElement> document = Repository().GetXML(file);
    if (!document) {
        LOG_ERROR << "Unable to load GUIComponent from " << file;
        return;
    }
    // Set before loading, because the elements read next use the screen to create widgets and hand
    // it on to nested components.
    parent_ = parent;
    screen_ = parent->screen_;
    FilesBeingLoaded().insert(key);
    const bool loaded = LoadFromXML(*document);
    // Removed whatever the result, so the same file can be included again later, for instance by a
    // sibling.
    FilesBeingLoaded().erase(key);
    if (!loaded || !screen_) return;
    parent->AppendChild(GUIComponentPtr(this));
    // Played again now that it is a child: the new node hangs under the parent's.
    PlayEventVisualByName(GUIEventNames[kEventCreate]);
}

GUIComponent::GUIComponent(GUIComponent* parent, const XMLElement& element)
{
    ++LivingComponentCount;
    if (!parent || !parent->screen_) return;
    parent_ = parent;
    screen_ = parent->screen_;
    // No file key is needed here: an include inside the element goes through the file constructor,
    // which has its own check.
    if (!LoadFromXML(element) || !screen_) return;
    parent->AppendChild(GUIComponentPtr(this));
    PlayEventVisualByName(GUIEventNames[kEventCreate]);
}

GUIComponent::GUIComponent(GUIComponent* parent, int32_t type, const SceneNodePtr& nodeTemplate)
{
    ++LivingComponentCount;
    type_ = type;
    if (!parent || !parent->screen_) return;
    parent_ = parent;
    screen_ = parent->screen_;
    // Joins the tree before the create visual is played, so unlike the loading constructors this
    // one need not play it again afterwards.
    parent->AppendChild(GUIComponentPtr(this));
    // The template is cloned, so setting the layer below does not alter the caller's node.
    SceneNodePtr node = nodeTemplate ? IntrusivePtrCast<SceneNode>(nodeTemplate->Clone(true)) : SceneNodePtr(new SceneNode);
    node->SetLayer(screen_->GetScreenLayer(), true);
    SetEventData(kEventCreate, IntrusivePtr<EventData>(new EventData(GUIEventNames[kEventCreate], node)));
    PlayEventVisualByName(GUIEventNames[kEventCreate]);
    // An empty node has no size: nothing to hit.
    if (!node->GetMesh().IsEmpty()) {
        width_ = static_cast<int32_t>(node->GetMesh().boundWidth);
        height_ = static_cast<int32_t>(node->GetMesh().boundHeight);
    }
    SendEvent(kEventCreate, kNoEventPosition, kNoEventPosition);
}

GUIComponent::~GUIComponent()
{
    Detach();
    --LivingComponentCount;
}

// --- the XML format ---

bool GUIComponent::ParseEventElement(const XMLElement& element, const std::string& screenFile, std::string& name,
                                     std::string& sound, KeyframeNodePtr& node)
{
    // Cleared first so that nothing from the caller's previous event survives. Where a kind of
    // child repeats, the last one counts, and node, panel and compound all fill the same result.
    name.clear();
    sound.clear();
    node.reset();
    for (const XMLElement::Child& child : element.GetChildren()) {
        const XMLElement& item = *child.second;
        if (child.first == "name") name = item.GetText();
        else if (child.first == "sound") sound = item.GetText();
        else if (child.first == "node") node = Repository().LoadNode(item, SceneNodePtr(), screenFile);
        else if (child.first == "panel") node = Repository().ParsePanel(item);
        else if (child.first == "compound") node = Repository().ParseCompound(item);
    }
    // The sound is optional; the name and the node are not.
    return !name.empty() && node;
}

// The file is loaded first and the include's own attributes are applied after it, so they win over
// the name, caption and tag set in the file. Empty attributes leave the file's values.
void GUIComponent::ReadInclude(const XMLElement& item)
{
    const std::string file = item.GetAttribute("file");
    if (file.empty()) return;
    GUIComponentPtr included(new GUIComponent(this, file));
    // The constructor refused the file or the component was detached while loading; releasing the
    // pointer is all that is left to do.
    if (included->parent_ != this) return;
    if (!item.GetAttribute("name").empty()) included->SetName(item.GetAttribute("name"));
    if (!item.GetAttribute("caption").empty()) included->SetCaption(Translate(item.GetAttribute("caption")));
    if (!item.GetAttribute("tag").empty()) included->SetTag(StrToInt64(item.GetAttribute("tag")));
    for (const XMLElement::Child& child : item.GetChildren()) {
        if (child.first != "position") continue;
        Vector3 position;
        SceneRepository::ParsePosition(*child.second, position);
        included->SetPosition(position.x, position.y, position.z);
    }
}

// Applies one child element. Unknown names are ignored, and for plain values a later element
// replaces an earlier one. Widgets and includes run further code that can detach this component,
// so LoadFromXML checks the screen after each call.
void GUIComponent::ReadElement(const std::string& name, const XMLElement& item)
{
    const std::string& text = item.GetText();
    if (name == "name") {
        SetName(text);
    } else if (name == "tabsheets" || name == "scrollbar" || name == "progressbar" || name == "grid" ||
               name == "list" || name == "editbox" || name == "scrollarea") {
        screen_->CreateWidget(name, *this, item);
    } else if (name == "component") {
        GUIComponentPtr child(new GUIComponent);
        // Parent and screen come before the load, which needs both; the child is listed only once
        // it has loaded and still has a screen.
        child->parent_ = this;
        child->screen_ = screen_;
        if (child->LoadFromXML(item) && child->screen_) AppendChild(child);
    } else if (name == "include") {
        ReadInclude(item);
    } else if (name == "event") {
        std::string eventName, sound;
        KeyframeNodePtr node;
        if (!ParseEventElement(item, std::string(), eventName, sound, node)) return;
        visuals_[eventName] = Visual{IntrusivePtr<EventData>(new EventData(eventName, node)), sound};
        const std::string onShow = GUIEventNames[kEventShow];
        // A component without a show visual reuses its create visual. A show element read later
        // still replaces this copy, since the assignment above overwrites.
        if (eventName == GUIEventNames[kEventCreate] && !visuals_.count(onShow)) {
            // Its own copy of the tree: shown again from its start.
            const Visual& created = visuals_[eventName];
            // Inserting into a std::map leaves references to other entries valid, so created may
            // be read while the new entry is added.
            visuals_[onShow] = Visual{IntrusivePtr<EventData>(new EventData(*created.data)), sound};
        }
    } else if (name == "script") {
        for (const auto& attribute : item.GetAttributes()) {
            const int32_t id = GUIEventId(attribute.first);
            // Attributes that name no known event are dropped, which also keeps the index inside
            // the array.
            if (id != kEventNone) handlers_[id] = attribute.second;
        }
    } else if (name == "layer") {
        SetLayer(StrToInt(text));
    } else if (name == "type") {
        type_ = LookUpComponentType(text);
    } else if (name == "autohitarea") {
        autoHitArea_ = true;
    } else if (name == "xcenter") {
        xCenter_ = static_cast<int32_t>(ParseSizeValue(text, ScreenWidth));
    } else if (name == "ycenter") {
        yCenter_ = static_cast<int32_t>(ParseSizeValue(text, ScreenHeight));
    } else if (name == "hint") {
        hint_ = Translate(text);
    } else if (name == "caption") {
        // Only stored here. LoadFromXML passes it to SetCaption at the end, after the style
        // elements have been read and the create event raised.
        caption_ = Translate(text);
        ReadTextStyle(style_, item);
    } else if (name == "forcehint") {
        forceHint_ = true;
    } else if (name == "align" || name == "horizontalalign") {
        style_.horizontalAlign = LookUpAlign(text);
    } else if (name == "verticalalign") {
        style_.verticalAlign = LookUpAlign(text);
    } else if (name == "captioncolor") {
        style_.color = ParseColorNumber(text);
    } else if (name.size() == 13 && name.compare(0, 12, "captioncolor") == 0 && name[12] >= '1' && name[12] <= '4') {
        // The digit follows the twelve letters of captioncolor, so captioncolor3 writes colors[2].
        style_.colors[name[12] - '1'] = ParseColorNumber(text);
    } else if (name == "captionshadowcolor") {
        SetStyleShadowColor(style_, ReadStyleColor(text, 0));
    } else if (name == "captionshadowtype") {
        style_.shadowType = StrToInt(text);
    } else if (name == "captionscale") {
        style_.scaleX = style_.scaleY = StrToFloat(text);
    } else if (name == "tag") {
        tag_ = static_cast<int64_t>(StrToInt(text));
    } else if (name == "font") {
        style_.font = StrToInt(text);
    } else if (name == "width") {
        width_ = static_cast<int32_t>(ParseSizeValue(text, ScreenWidth));
    } else if (name == "height") {
        height_ = static_cast<int32_t>(ParseSizeValue(text, ScreenHeight));
    } else if (name == "enabled") {
        enabled_ = StrToInt(text) != 0;
    } else if (name == "visible") {
        visible_ = StrToInt(text) != 0;
    } else if (name == "hotkey") {
        hotkey_ = StrToKey(text);
    } else if (name == "cursor") {
        cursor_ = StrToInt(text);
    } else if (name == "parameters") {
        for (const auto& attribute : item.GetAttributes()) parameters_[attribute.first] = attribute.second;
    }
}

// The caller sets screen_ beforehand and adds the component to its parent's list afterwards. False
// means that the component lost its screen on the way, and the caller must then not list it.
bool GUIComponent::LoadFromXML(const XMLElement& element)
{
    for (const XMLElement::Child& child : element.GetChildren()) {
        ReadElement(child.first, *child.second);
        // A widget or include may have taken this component off its screen.
        if (!screen_) return false;
    }
    // Comes after the loop to override any captionscale read there, and before the caption is set
    // below.
    if (screen_->IsCJK()) style_.scaleX = style_.scaleY = 1.0f;
    // Raised once all elements are read, so that visuals and handlers are in place whatever their
    // order in the file.
    SendEvent(kEventCreate, kNoEventPosition, kNoEventPosition);
    if (!screen_) return false;
    // Children are loaded before this component's create event, so their nodes may have had
    // nothing to hang under. Nodes that already have a parent stay where they are.
    if (node_)
        for (const GUIComponentPtr& child : children_)
            if (child->node_ && !child->node_->GetParent()) node_->Attach(HierarchyNodePtr(child->node_));
    // Set, not only drawn: the load's caption raises "change" like any other.
    if (!caption_.empty()) SetCaption(caption_);
    // The change event may have detached the component as well.
    if (!screen_) return false;
    return true;
}

// --- the tree ---

GUIComponentPtr GUIComponent::FindChild(const std::string& name) const
{
    // Depth first: a match inside the first child is returned before a second child of the same
    // name. The component itself is not tested.
    for (const GUIComponentPtr& child : children_) {
        if (child->GetName() == name) return child;
        if (GUIComponentPtr found = child->FindChild(name)) return found;
    }
    return GUIComponentPtr();
}

// Links the component only: scene nodes are not attached, descendants of the child keep their own
// screen, and a child already listed would be listed twice.
void GUIComponent::AppendChild(const GUIComponentPtr& child)
{
    child->parent_ = this;
    child->screen_ = screen_;
    children_.push_back(child);
}

bool GUIComponent::RemoveChild(const GUIComponent* child)
{
    for (auto it = children_.begin(); it != children_.end(); ++it) {
        if (it->get() != child) continue;
        // No longer listed, it has no parent to ask: the parent may go first.
        (*it)->parent_ = nullptr;
        // This may release the last reference and destroy the child, so neither it nor the
        // iterator is used afterwards.
        children_.erase(it);
        MarkCursorDirty();
        return true;
    }
    return false;
}

void GUIComponent::RemoveAllChildren()
{
    Children children;
    // The list is emptied before the loop, so code run by Detach cannot change what is being
    // walked, and the local copy keeps the children alive until the end.
    children.swap(children_);
    for (const GUIComponentPtr& child : children) child->Detach();
    MarkCursorDirty();
}

// Works from the leaves up, and clears screen_ and parent_ last because the steps before may need
// them. It does not take the component off its parent's list; RemoveChild does that. The
// destructor calls it again, when the cleared pointers leave nothing more to undo.
void GUIComponent::Detach()
{
    Children children;
    children.swap(children_);
    for (const GUIComponentPtr& child : children) child->Detach();
    if (screen_) screen_->DetachObjectsOf(this);
    if (node_) UnhangNode(node_);
    node_.reset();
    captionNode_.reset();
    visuals_.clear();
    screen_ = nullptr;
    // Held on past its tree, it must not walk up into components already gone.
    parent_ = nullptr;
}

// --- flags and data ---

bool GUIComponent::IsEnabled() const { return enabled_ && (!parent_ || parent_->IsEnabled()); }
// Hidden by any hidden ancestor, while its own flag is kept, so showing the ancestor again
// restores the former state.
bool GUIComponent::IsVisible() const { return visible_ && (!parent_ || parent_->IsVisible()); }

int32_t GUIComponent::GetLayer() const
{
    // The nearest component with a layer of its own decides, starting with this one: an unset
    // child of a parent on layer 5 gives 5.
    for (const GUIComponent* c = this; c; c = c->parent_)
        if (c->hasLayer_) return c->layer_;
    return screen_ ? screen_->GetScreenLayer() : 0;
}

void GUIComponent::SetLayer(int32_t layer)
{
    layer_ = layer;
    // A separate flag, so that every number, -1 included, can be set as a layer.
    hasLayer_ = true;
}

void GUIComponent::SetCursor(int32_t id)
{
    if (id == cursor_) return;
    cursor_ = id;
    MarkCursorDirty();
}

std::string GUIComponent::GetParameter(const std::string& name) const
{
    const auto found = parameters_.find(name);
    // A missing parameter and an empty one look the same to the caller.
    return found == parameters_.end() ? std::string() : found->second;
}

Vector3 GUIComponent::GetPosition() const { return node_ ? node_->GetPosition() : Vector3(); }

void GUIComponent::SetPosition(float x, float y, float z)
{
    // Without a node the position is lost; it is not kept for a later one.
    if (node_) node_->SetPosition(Vector3(x, y, z), true);
}

void GUIComponent::SetEventCallback(int32_t id, GUIEventCallback callback)
{
    // Ids outside the array are ignored. Null returns the entry to its initial state.
    if (id >= 0 && id < kGUIEventCount) callbacks_[id] = callback;
}

void GUIComponent::SetEventHandler(int32_t id, const std::string& handler)
{
    if (id >= 0 && id < kGUIEventCount) handlers_[id] = handler;
}

void GUIComponent::SetEventData(int32_t id, const IntrusivePtr<EventData>& visual, const std::string& sound)
{
    // A null visual leaves the existing entry in place. Entries are keyed by event name, so this
    // replaces a visual loaded from XML for the same event.
    if (visual) visuals_[GUIEventName(id)] = Visual{visual, sound};
}

bool GUIComponent::GetEventData(const std::string& name, std::string& sound, KeyframeNodePtr& node) const
{
    const auto found = visuals_.find(name);
    // The output arguments stay untouched when nothing is found.
    if (found == visuals_.end()) return false;
    sound = found->second.sound;
    node = found->second.data->GetTemplate();
    return true;
}

void GUIComponent::SetHint(const std::string& text)
{
    hint_ = text;
    // Built from the former text, so it is dropped.
    hintNode_.reset();
    if (!screen_) return;
    const ScreenInput& input = screen_->Input();
    // A refresh is requested only if the hint could be on display: the pointer or a touch is over
    // a visible component that is enabled or forces its hint.
    if (input.hintsEnabled && input.receivesPointer && IsVisible() && (IsEnabled() || forceHint_) &&
        (mouseOver_ || touchOver_))
        screen_->Input().hintDirty = true;
}

void GUIComponent::FitHitArea()
{
    if (!node_) return;
    Vector2 lt, rb;
    node_->GetBounds(lt, rb, true, false);
    // An inverted box means there are no bounds, and the former hit area stays.
    if (rb.x < lt.x || rb.y < lt.y) return;
    // One unit of margin on each side. Bounds from (-10, -5) to (20, 15) become (-11, -6) to (21,
    // 16): width 32, height 22, centre (5, 5).
    lt -= Vector2(1, 1);
    rb += Vector2(1, 1);
    width_ = static_cast<int32_t>(rb.x - lt.x);
    height_ = static_cast<int32_t>(rb.y - lt.y);
    xCenter_ = static_cast<int32_t>((lt.x + rb.x) / 2);
    yCenter_ = static_cast<int32_t>((lt.y + rb.y) / 2);
}
