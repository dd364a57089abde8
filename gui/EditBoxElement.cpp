// The edit box as a widget: its screen element, its components, its size and
// mode, the user callbacks, focus, enabling and visibility.
//
// Index: the element; the components; size and mode; focus and flags.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/Core.h"
#include "core/Singleton.h"
#include "core/TextUtils.h"
#include "engine/ColorManager.h"
#include "engine/SceneGraph.h"
#include "engine/SizeValue.h"
#include "gui/DragCatcher.h"
#include "gui/GUIEditBox.h"
#include "gui/GUIScreen.h"
#include "gui/LinkManager.h"
#include "gui/LocaleManager.h"
#include "gui/WidgetPlacement.h"

namespace {

// A missing or empty attribute keeps the current colour. A given name is looked up instead, with
// unresolved handed to the colour manager, so the current colour plays no part then.
uint32_t ColourAttribute(const XMLElement& element, const char* name, uint32_t current, uint32_t unresolved)
{
    if (!element.HasAttribute(name) || element.GetAttribute(name).empty()) return current;
    return Singleton<ColorManager>::Instance()->GetColor(element.GetAttribute(name), unresolved);
}

}  // namespace

// --- the element ---

GUIEditBox::GUIEditBox(GUIComponent* parent, const std::string& name, float width, float height, bool multiLine)
    : GUIBaseObject(parent)
{
    // The name and font must be set before Init: BuildComponents derives the component names from
    // the name, and SetSize needs the font for the height of a single line.
    SetName(name);
    Clear();
    width_ = width;
    height_ = height;
    singleLine_ = !multiLine;
    SetFont(0);
    Init(parent);
    if (!singleLine_) {
        SetHorizontalScrollBar(hBarWanted_);
        SetVerticalScrollBar(vBarWanted_);
    }
}

GUIEditBox::GUIEditBox(GUIComponent* parent, const XMLElement& element) : GUIBaseObject(parent)
{
    Clear();
    ReadElement(element);
}

// Reads in two halves around Init. What Init consumes (name, sizes, mode, colours, hint, font)
// comes before it; what ResetState would wipe, or what needs root_, comes after it.
void GUIEditBox::ReadElement(const XMLElement& element)
{
    SetName(element.GetAttribute("name"));
    width_ = ParseSizeValue(element.GetAttribute("width"), ScreenWidth);
    height_ = ParseSizeValue(element.GetAttribute("height"), ScreenHeight);
    charset_ = element.GetAttribute("charset");
    const std::string mode = element.GetAttribute("mode");
    mode_ = mode.empty() ? kEditable : StrToInt(mode);
    // Base 0 lets the prefix choose the number system: "16" and "0x10" both give 16, while "010"
    // gives 8. The cast through uint32_t keeps the stored tag from being negative.
    if (!element.GetAttribute("tag").empty())
        tag_ = static_cast<int64_t>(static_cast<uint32_t>(std::strtoul(element.GetAttribute("tag").c_str(), nullptr, 0)));
    bgColour_ = ColourAttribute(element, "bgcolor", bgColour_, 0);
    textColour_ = ColourAttribute(element, "textcolor", textColour_, 0xFFFFFFFFu);
    shadowColour_ = ColourAttribute(element, "shadowcolor", shadowColour_, 0);
    selectionColour_ = ColourAttribute(element, "selcolor", selectionColour_, 0x990000FFu);
    caretColour_ = ColourAttribute(element, "caretcolor", caretColour_, 0xFFFFFFFFu);
    caretColour2_ = ColourAttribute(element, "caretcolor2", caretColour2_, 0xFF000000u);
    singleLine_ = !StrToBool(element.GetAttribute("multiline"));
    // Only the first byte is used; the cast to uint8_t keeps codes above 0x7F positive.
    if (!element.GetAttribute("maskingchar").empty())
        maskingChar_ = static_cast<uint8_t>(element.GetAttribute("maskingchar")[0]);
    lineHeightFactor_ = StrToFloat(element.GetAttribute("lineheightfactor"));
    // Too small a factor would squash the lines together, so 0.1 becomes 1.3 while 0.2 is kept.
    if (lineHeightFactor_ < 0.2f) lineHeightFactor_ = 1.3f;

    WidgetPlacement placement;
    std::string text;
    for (const XMLElement::Child& child : element.GetChildren()) {
        if (placement.ReadChild(child.first, *child.second)) continue;
        if (child.first == "text") text = child.second->GetText();
        else if (child.first == "panel") ReadFrameStyle(frameStyle_, *child.second);
        else if (child.first == "hint") hint_ = Translate(child.second->GetText());
    }
    // One corner keeps the box's size from there; the size stays fractional.
    if (placement.hasLeftTop || placement.hasRightBottom) {
        placement.ApplyCorners(width_, height_);
        // A negative extent is turned positive, so a width of -120 becomes 120.
        width_ = std::fabs(width_);
        height_ = std::fabs(height_);
    }
    const Vector3 centre = placement.centre;
    // A declared height has no meaning for a single line; SetSize, called from Init, works it out
    // from the font.
    if (singleLine_) height_ = 0;
    const std::string barV = element.GetAttribute("scrollbar_v"), barH = element.GetAttribute("scrollbar_h");
    // A bar is wanted unless its attribute is given and reads as false.
    vBarWanted_ = barV.empty() || StrToBool(barV);
    hBarWanted_ = barH.empty() || StrToBool(barH);
    SetFont(StrToInt(element.GetAttribute("font")));
    Init(parent_);
    // Init builds no components when the parent has no screen, and the rest of the element needs
    // them.
    if (!root_) return;
    // Applied only when given: an empty value leaves the default.
    const std::string enable = element.GetAttribute("enable"), visible = element.GetAttribute("visible");
    const std::string history = element.GetAttribute("useinputhistory");
    if (!enable.empty()) SetEnabled(StrToBool(enable));
    if (!visible.empty()) SetVisible(StrToBool(visible));
    if (!history.empty()) historyMode_ = StrToInt(history);
    // Read after Init because ResetState puts the limit back to 0; the enable flags below and the
    // history mode above depend on the same order.
    maxTextLength_ = StrToInt(element.GetAttribute("maxtextlength"));
    if (!singleLine_) {
        SetHorizontalScrollBar(hBarWanted_);
        SetVerticalScrollBar(vBarWanted_);
    }
    // Focus is requested from the screen instead of setting focused_ directly, so the screen knows
    // which widget holds it.
    if (StrToBool(element.GetAttribute("hasfocus")))
        if (GUIScreen* screen = Screen()) screen->SetFocus(this);
    enableFormat_ = StrToBool(element.GetAttribute("enableformat"));
    enableIcons_ = StrToBool(element.GetAttribute("enableicons"));
    enableLinks_ = StrToBool(element.GetAttribute("enablelinks"));
    enableSubstitution_ = StrToBool(element.GetAttribute("enablesubstitution"));
    // Moving the root is enough, since the background, catcher and text components all hang below
    // it.
    root_->SetPosition(centre.x, centre.y, centre.z);
    if (enableLinks_) Singleton<LinkManager>::Instance()->connect(this, &GUIEditBox::OnLinkChanged);
    // The text goes in last, when its length limit, format flags and position are already in
    // place.
    if (!text.empty()) SetText(text);
}

// --- the components ---

void GUIEditBox::ResetState()
{
    // Clears the running state and the settings that are read after Init. Size, colours, mode and
    // font are left alone, but user callbacks are dropped, so they have to be registered after
    // Init.
    focused_ = dragging_ = false;
    caretBlinkStart_ = lastLinkRefresh_ = lastFocusCheck_ = 0;
    horizontalScroll_ = 0;
    firstVisibleLine_ = 0;
    lastFactorV_ = lastFactorH_ = -1;
    historyMode_ = 2;
    maxTextLength_ = 0;
    enableFormat_ = enableIcons_ = enableLinks_ = enableSubstitution_ = false;
    cursor_ = Point();
    std::fill(std::begin(callbacks_), std::end(callbacks_), nullptr);
}

namespace {

// A component callback receives only the component and the position, not the event id. The id is
// therefore a template argument, which yields a separate plain function for each event; the box
// itself comes from the user data.
template <int32_t Id>
void ForwardRootEvent(const GUIComponentPtr& component, int32_t x, int32_t y)
{
    if (auto* box = static_cast<GUIEditBox*>(component->GetUserData())) box->OnComponentEvent(Id, false, x, y);
}

// The same for the drag catcher; the true flag lets OnComponentEvent tell its events from those of
// the root.
template <int32_t Id>
void ForwardLayerEvent(const GUIComponentPtr& component, int32_t x, int32_t y)
{
    if (auto* box = static_cast<GUIEditBox*>(component->GetUserData())) box->OnComponentEvent(Id, true, x, y);
}

}  // namespace

// Builds the tree from the top down, because each component takes its parent in the constructor.
// The root carries the events, the clip root below it carries the clip region, and the line root
// inside that carries the scroll offset. Lines can thus slide while the visible window stays put.
void GUIEditBox::BuildComponents()
{
    root_ = GUIComponentPtr(new GUIComponent(parent_, kComponentNone, SceneNodePtr()));
    root_->SetName(GetName() + "_root");
    root_->SetUserData(this);
    root_->SetHint(hint_);
    root_->SetEventCallback(kEventWheelForward, &ForwardRootEvent<kEventWheelForward>);
    root_->SetEventCallback(kEventWheelBack, &ForwardRootEvent<kEventWheelBack>);
    root_->SetEventCallback(kEventMouseMove, &ForwardRootEvent<kEventMouseMove>);
    root_->SetEventCallback(kEventClick, &ForwardRootEvent<kEventClick>);
    root_->SetEventCallback(kEventRightClick, &ForwardRootEvent<kEventRightClick>);
    root_->SetEventCallback(kEventDoubleClick, &ForwardRootEvent<kEventDoubleClick>);
    root_->SetEventCallback(kEventMouseIn, &ForwardRootEvent<kEventMouseIn>);
    root_->SetEventCallback(kEventMouseOut, &ForwardRootEvent<kEventMouseOut>);
    root_->SetEventCallback(kEventLeftPressed, &ForwardRootEvent<kEventLeftPressed>);
    root_->SetEventCallback(kEventLeftReleased, &ForwardRootEvent<kEventLeftReleased>);
    root_->SetEventCallback(kEventPointerPressed, &ForwardRootEvent<kEventPointerPressed>);
    root_->SetEventCallback(kEventPointerReleased, &ForwardRootEvent<kEventPointerReleased>);

    // The rectangle starts as 1 by 1, and SetSize stretches its mesh to the box. The component's
    // own width and height stay 0, so the drawn size lives in the mesh alone.
    background_ = GUIComponentPtr(new GUIComponent(root_.get(), kComponentNone, PlainRectangle(1, 1, bgColour_, 0.5f, 0.5f)));
    background_->SetName(GetName() + "_bg");
    background_->SetUserData(this);
    background_->SetWidth(0);
    background_->SetHeight(0);
    background_->SetPosition(0, 0, 1);

    layer_ = CreateDragCatcher(*root_, this, &ForwardLayerEvent<kEventMouseMove>,
                               &ForwardLayerEvent<kEventLeftReleased>);
    layer_->SetName(GetName() + "_layer");

    clipRoot_ = GUIComponentPtr(new GUIComponent(root_.get(), kComponentNone, SceneNodePtr()));
    clipRoot_->SetName(GetName() + "_cliproot");
    clipRoot_->SetUserData(this);

    lineRoot_ = GUIComponentPtr(new GUIComponent(clipRoot_.get(), kComponentNone, SceneNodePtr()));
    lineRoot_->SetName(GetName() + "_lineroot");
    lineRoot_->SetUserData(this);
    // Scrolling right moves the lines left: a scroll of 30 would put them at x = -30.
    lineRoot_->SetPosition(-horizontalScroll_, 0, -0.5f);
}

// Shared by both constructors. Without a parent or its screen it stops early and leaves root_
// unset, which is why the other methods test root_. The components must exist before SetSize and
// SetMode, as both apply their values to them.
void GUIEditBox::Init(GUIComponent* parent)
{
    parent_ = parent;
    ResetState();
    Clear();
    if (!parent || !parent->GetScreen()) return;
    BuildComponents();
    parent->GetScreen()->RegisterObject(GUIBaseObjectPtr(this));
    owner_ = Screen();
    SetSize(width_, height_);
    SetMode(mode_);
}

GUIScreen* GUIEditBox::Screen() const
{
    // Before the components are built the parent answers for the root. The result is null when
    // there is neither, or when the screen is not a GUIScreen.
    ComponentScreen* screen = root_ ? root_->GetScreen() : parent_ ? parent_->GetScreen() : nullptr;
    return dynamic_cast<GUIScreen*>(screen);
}

void GUIEditBox::SetEventCallback(int32_t id, GUIEditBoxCallback callback)
{
    // An id out of range is ignored; a null callback switches the event off.
    if (id >= 0 && id < kGUIEventCount) callbacks_[id] = callback;
}

void GUIEditBox::CallCallback(int32_t id)
{
    if (id < 0 || id >= kGUIEventCount || !callbacks_[id]) return;
    // The temporary pointer holds a reference to the box while the user's code runs.
    callbacks_[id](GUIEditBoxPtr(this));
}

void GUIEditBox::Detach()
{
    // Holds a reference until the end of the method, since detaching may release the last one held
    // elsewhere.
    const GUIEditBoxPtr self(this);
    if (GUIScreen* screen = Screen()) screen->SetFocus(nullptr);
    if (vBar_) vBar_->Detach();
    if (hBar_) hBar_->Detach();
    GUIBaseObject::Detach();
}

// Only notes the id; no layout work happens inside the signal.
void GUIEditBox::OnLinkChanged(int32_t linkId) { changedLinks_.insert(linkId); }

// --- size and mode ---

void GUIEditBox::SetMode(int32_t mode)
{
    // A pending substitution is dropped because it belongs to the previous mode's editing.
    mode_ = mode;
    substitution_.clear();
    if (root_) root_->SetCursor(mode != kViewOnly ? 3 : 0);
    RebuildLayout();
}

void GUIEditBox::SetSize(float width, float height)
{
    width_ = width;
    // With a font, a single line ignores the height passed in: factor 1.3 and font height 20 give
    // 26.1.
    height_ = singleLine_ && font_ ? lineHeightFactor_ * font_->GetHeight() + 0.1f : height;
    if (!root_) return;
    // The component takes whole pixels, so 26.1 becomes 26, while the background mesh and the clip
    // region keep the fraction.
    root_->SetWidth(static_cast<int32_t>(width_));
    root_->SetHeight(static_cast<int32_t>(height_));
    if (const SceneNodePtr& bg = background_->GetNode()) {
        // The mesh is changed as a copy and handed back through SetMesh.
        Mesh mesh = bg->GetMesh();
        mesh.SetBoundSize(width_, height_);
        bg->SetMesh(mesh);
    }
    // The region is centred on the node: 200 by 50 gives (-100, -25) to (100, 25).
    clipRoot_->GetNode()->SetClipRegion(-width_ / 2, -height_ / 2, width_ / 2, height_ / 2);
    if (vBarWanted_ || hBarWanted_) UpdateScrollBars();
    RebuildPanel();
    // Widths and layout follow once the new size has reached the clip region and the scroll bars.
    RecomputeWidths();
    RebuildLayout();
}

void GUIEditBox::RebuildPanel()
{
    // A panel node is made for one size, so the old one is removed first, even when the style no
    // longer has a panel.
    if (panelNode_) {
        root_->DetachWidgetNode(panelNode_);
        panelNode_->Die(true);
        panelNode_.reset();
    }
    if (!frameStyle_.panel) return;
    // The frame may be larger than the box: width 200 with an extra width of 8 makes a panel 208
    // wide.
    panelNode_ = frameStyle_.panel->CreateNode(width_ + frameStyle_.extraWidth, height_ + frameStyle_.extraHeight,
                                               frameStyle_.bgColor, frameStyle_.frameColor, &frameStyle_.hiddenParts,
                                               Vector2(), Vector2());
    if (!panelNode_) return;
    // The new node gets the root's layer, children included, before it is attached.
    panelNode_->SetLayer(root_->GetNode()->GetLayer(), true);
    root_->AttachWidgetNode(panelNode_);
}

// --- focus and flags ---

void GUIEditBox::SetFocused(bool focused)
{
    // Returning on an unchanged value makes the callback fire only on a real switch. As focused_
    // is set before the call, the callback sees the new state, and calling back in with the same
    // value ends here.
    if (focused == focused_) return;
    focused_ = focused;
    CallCallback(kEventAfterSwitch);
    RebuildCaret();
}

// Asks the root's IsVisible, whereas the box's own IsVisible below reports IsOwnVisible; the two
// are not interchangeable.
bool GUIEditBox::IsEditable() const { return mode_ != kViewOnly && root_ && root_->IsVisible() && root_->IsEnabled(); }

bool GUIEditBox::IsVisible() const { return root_ && root_->IsOwnVisible(); }

void GUIEditBox::SetEnabled(bool enabled)
{
    if (!root_) return;
    root_->SetEnabled(enabled);
    // Disabling takes the focus away, with its callback; enabling again does not bring it back.
    if (!enabled && focused_) SetFocused(false);
}

void GUIEditBox::SetVisible(bool visible)
{
    if (!root_) return;
    root_->SetVisible(visible);
    if (!visible) {
        // A hidden box must not leave its catcher enabled, or the catcher would go on taking
        // pointer events. Showing the box again restores neither the drag nor the focus.
        SetDragging(false);
        if (focused_) SetFocused(false);
    }
    RebuildCaret();
}

void GUIEditBox::SetDragging(bool dragging)
{
    // The flag and the catcher change together, so drags should be started and ended through here.
    // Without components only the flag is set.
    dragging_ = dragging;
    if (layer_) layer_->SetEnabled(dragging);
}
