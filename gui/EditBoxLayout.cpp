// The edit box as a widget: its screen element, its components, the lines,
// caret and selection laid out under the line root, scrolling, the bars'
// figures, the text position under the pointer, focus, visibility.
//
// Index: the element; the components; size and mode; layout; caret and
// selection; scrolling; pointer positions; focus and flags.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/Core.h"
#include "core/Singleton.h"
#include "core/TextUtils.h"
#include "engine/ColorManager.h"
#include "engine/SceneGraph.h"
#include "engine/SceneRepository.h"
#include "engine/SizeValue.h"
#include "gui/DragCatcher.h"
#include "gui/GUIEditBox.h"
#include "gui/GUIScreen.h"
#include "gui/LinkManager.h"
#include "gui/LocaleManager.h"

namespace {

uint32_t ColourAttribute(const XMLElement& element, const char* name, uint32_t current, uint32_t unresolved)
{
    if (!element.HasAttribute(name) || element.GetAttribute(name).empty()) return current;
    return Singleton<ColorManager>::Instance()->GetColor(element.GetAttribute(name), unresolved);
}

void Unhang(SceneNodePtr& node)
{
    if (!node) return;
    if (HierarchyNode* parent = node->GetParent()) parent->Detach(HierarchyNodePtr(node), true);
    node.reset();
}

SceneNodePtr Rectangle(float width, float height, uint32_t colour, float anchorX, float anchorY)
{
    SceneNodePtr node(new SceneNode);
    Mesh mesh(1, 1, width, height);
    mesh.anchorX = anchorX;
    mesh.anchorY = anchorY;
    mesh.SetColor(colour);
    node->SetMesh(mesh);
    return node;
}

}  // namespace

// --- the element ---

GUIEditBox::GUIEditBox(GUIComponent* parent, const std::string& name, float width, float height, bool multiLine)
    : GUIBaseObject(parent)
{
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

GUIEditBox::~GUIEditBox()
{
    Unhang(caretNode_);
    Unhang(selectionNode_);
    if (panelNode_ && root_) root_->DetachWidgetNode(panelNode_);
    Unhang(panelNode_);
    lines_.clear();
    undoList_.clear();
}

void GUIEditBox::ReadElement(const XMLElement& element)
{
    SetName(element.GetAttribute("name"));
    width_ = ParseSizeValue(element.GetAttribute("width"), ScreenWidth);
    height_ = ParseSizeValue(element.GetAttribute("height"), ScreenHeight);
    charset_ = element.GetAttribute("charset");
    const std::string mode = element.GetAttribute("mode");
    mode_ = mode.empty() ? kEditable : StrToInt(mode);
    if (!element.GetAttribute("tag").empty())
        tag_ = static_cast<int64_t>(static_cast<uint32_t>(std::strtoul(element.GetAttribute("tag").c_str(), nullptr, 0)));
    bgColour_ = ColourAttribute(element, "bgcolor", bgColour_, 0);
    textColour_ = ColourAttribute(element, "textcolor", textColour_, 0xFFFFFFFFu);
    shadowColour_ = ColourAttribute(element, "shadowcolor", shadowColour_, 0);
    selectionColour_ = ColourAttribute(element, "selcolor", selectionColour_, 0x990000FFu);
    caretColour_ = ColourAttribute(element, "caretcolor", caretColour_, 0xFFFFFFFFu);
    caretColour2_ = ColourAttribute(element, "caretcolor2", caretColour2_, 0xFF000000u);
    singleLine_ = !StrToBool(element.GetAttribute("multiline"));
    if (!element.GetAttribute("maskingchar").empty())
        maskingChar_ = static_cast<uint8_t>(element.GetAttribute("maskingchar")[0]);
    lineHeightFactor_ = StrToFloat(element.GetAttribute("lineheightfactor"));
    if (lineHeightFactor_ < 0.2f) lineHeightFactor_ = 1.3f;

    Vector3 centre, leftTop, rightBottom;
    bool hasLeftTop = false, hasRightBottom = false;
    std::string text;
    for (const XMLElement::Child& child : element.GetChildren()) {
        if (child.first == "text") text = child.second->GetText();
        else if (child.first == "position") SceneRepository::ParsePosition(*child.second, centre);
        else if (child.first == "lefttop" || child.first == "topleft") {
            SceneRepository::ParsePosition(*child.second, leftTop);
            hasLeftTop = true;
        } else if (child.first == "rightbottom" || child.first == "bottomright") {
            SceneRepository::ParsePosition(*child.second, rightBottom);
            hasRightBottom = true;
        } else if (child.first == "panel") {
            ReadFrameStyle(frameStyle_, *child.second);
        } else if (child.first == "hint") {
            hint_ = Translate(child.second->GetText());
        }
    }
    if (hasLeftTop || hasRightBottom) {
        if (!hasLeftTop) leftTop = rightBottom;
        if (!hasRightBottom) rightBottom = leftTop;
        centre = Vector3((leftTop.x + rightBottom.x) / 2, (leftTop.y + rightBottom.y) / 2, centre.z);
        width_ = std::fabs(rightBottom.x - leftTop.x);
        height_ = std::fabs(rightBottom.y - leftTop.y);
    }
    if (singleLine_) height_ = 0;
    const std::string barV = element.GetAttribute("scrollbar_v"), barH = element.GetAttribute("scrollbar_h");
    vBarWanted_ = barV.empty() || StrToBool(barV);
    hBarWanted_ = barH.empty() || StrToBool(barH);
    SetFont(StrToInt(element.GetAttribute("font")));
    Init(parent_);
    if (!root_) return;
    if (element.HasAttribute("enable")) SetEnabled(StrToBool(element.GetAttribute("enable")));
    if (element.HasAttribute("visible")) SetVisible(StrToBool(element.GetAttribute("visible")));
    if (element.HasAttribute("useinputhistory")) historyMode_ = StrToInt(element.GetAttribute("useinputhistory"));
    maxTextLength_ = StrToInt(element.GetAttribute("maxtextlength"));
    if (!singleLine_) {
        SetHorizontalScrollBar(hBarWanted_);
        SetVerticalScrollBar(vBarWanted_);
    }
    if (StrToBool(element.GetAttribute("hasfocus")))
        if (GUIScreen* screen = Screen()) screen->SetFocus(this);
    enableFormat_ = StrToBool(element.GetAttribute("enableformat"));
    enableIcons_ = StrToBool(element.GetAttribute("enableicons"));
    enableLinks_ = StrToBool(element.GetAttribute("enablelinks"));
    enableSubstitution_ = StrToBool(element.GetAttribute("enablesubstitution"));
    root_->SetPosition(centre.x, centre.y, centre.z);
    if (enableLinks_) Singleton<LinkManager>::Instance()->connect(this, &GUIEditBox::OnLinkChanged);
    if (!text.empty()) SetText(text);
}

// --- the components ---

void GUIEditBox::ResetState()
{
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

template <int32_t Id>
void ForwardRootEvent(const GUIComponentPtr& component, int32_t x, int32_t y)
{
    if (auto* box = static_cast<GUIEditBox*>(component->GetUserData())) box->OnComponentEvent(Id, false, x, y);
}

template <int32_t Id>
void ForwardLayerEvent(const GUIComponentPtr& component, int32_t x, int32_t y)
{
    if (auto* box = static_cast<GUIEditBox*>(component->GetUserData())) box->OnComponentEvent(Id, true, x, y);
}

}  // namespace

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

    background_ = GUIComponentPtr(new GUIComponent(root_.get(), kComponentNone, Rectangle(1, 1, bgColour_, 0.5f, 0.5f)));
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
    lineRoot_->SetPosition(-horizontalScroll_, 0, -0.5f);
}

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
    ComponentScreen* screen = root_ ? root_->GetScreen() : parent_ ? parent_->GetScreen() : nullptr;
    return dynamic_cast<GUIScreen*>(screen);
}

void GUIEditBox::SetEventCallback(int32_t id, GUIEditBoxCallback callback)
{
    if (id >= 0 && id < kGUIEventCount) callbacks_[id] = callback;
}

void GUIEditBox::CallCallback(int32_t id)
{
    if (id < 0 || id >= kGUIEventCount || !callbacks_[id]) return;
    callbacks_[id](GUIEditBoxPtr(this));
}

void GUIEditBox::Detach()
{
    const GUIEditBoxPtr self(this);
    if (GUIScreen* screen = Screen()) screen->SetFocus(nullptr);
    if (vBar_) vBar_->Detach();
    if (hBar_) hBar_->Detach();
    GUIBaseObject::Detach();
}

void GUIEditBox::OnLinkChanged(int32_t linkId) { changedLinks_.insert(linkId); }

// --- size and mode ---

void GUIEditBox::SetMode(int32_t mode)
{
    mode_ = mode;
    substitution_.clear();
    if (root_) root_->SetCursor(mode != kViewOnly ? 3 : 0);
    RebuildLayout();
}

void GUIEditBox::SetSize(float width, float height)
{
    width_ = width;
    height_ = singleLine_ && font_ ? lineHeightFactor_ * font_->GetHeight() + 0.1f : height;
    if (!root_) return;
    root_->SetWidth(static_cast<int32_t>(width_));
    root_->SetHeight(static_cast<int32_t>(height_));
    if (const SceneNodePtr& bg = background_->GetNode()) {
        Mesh mesh = bg->GetMesh();
        mesh.SetBoundSize(width_, height_);
        bg->SetMesh(mesh);
    }
    clipRoot_->GetNode()->SetClipRegion(-width_ / 2, -height_ / 2, width_ / 2, height_ / 2);
    if (vBarWanted_ || hBarWanted_) UpdateScrollBars();
    RebuildPanel();
    RecomputeWidths();
    RebuildLayout();
}

void GUIEditBox::RebuildPanel()
{
    if (panelNode_) {
        root_->DetachWidgetNode(panelNode_);
        panelNode_->Die(true);
        panelNode_.reset();
    }
    if (!frameStyle_.panel) return;
    panelNode_ = frameStyle_.panel->CreateNode(width_ + frameStyle_.extraWidth, height_ + frameStyle_.extraHeight,
                                               frameStyle_.bgColor, frameStyle_.frameColor, &frameStyle_.hiddenParts,
                                               Vector2(), Vector2());
    if (!panelNode_) return;
    panelNode_->SetLayer(root_->GetNode()->GetLayer(), true);
    root_->AttachWidgetNode(panelNode_);
}

// --- layout ---

float GUIEditBox::LinesHeight(int32_t from, int32_t to) const
{
    float sum = 0;
    for (int32_t i = std::max(0, from); i < to && i < static_cast<int32_t>(lines_.size()); ++i)
        sum += lines_[static_cast<size_t>(i)]->height;
    return sum;
}

int32_t GUIEditBox::VisibleLineCount() const
{
    int32_t count = 0;
    float sum = 0;
    for (size_t i = static_cast<size_t>(std::max(0, firstVisibleLine_)); i < lines_.size(); ++i) {
        sum += lines_[i]->height;
        if (sum >= height_ + 2) break;
        ++count;
    }
    return count;
}

void GUIEditBox::RecomputeWidths()
{
    float widest = 0;
    for (const LinePtr& line : lines_) widest = std::max(widest, line->width);
    textWidth_ = widest + kCaretMargin;
    maxFirstLine_ = 0;
    if (singleLine_) return;
    float sum = 0;
    for (int32_t i = static_cast<int32_t>(lines_.size()) - 1; i >= 0; --i) {
        sum += lines_[static_cast<size_t>(i)]->height;
        if (sum >= height_) {
            maxFirstLine_ = i + 1;
            break;
        }
    }
}

void GUIEditBox::RebuildLayout()
{
    if (updateCounter_ > 0 || !root_ || !lineRoot_) return;
    const SceneNodePtr& lineNode = lineRoot_->GetNode();
    lineNode->DetachAll();
    caretNode_.reset();
    selectionNode_.reset();
    firstVisibleLine_ = std::max(0, std::min(firstVisibleLine_, maxFirstLine_));
    UpdateScrollBars();
    RebuildCaret();
    UpdatePointer();
    float top = 0;
    for (size_t i = static_cast<size_t>(firstVisibleLine_); i < lines_.size(); ++i) {
        Line& line = *lines_[i];
        SceneNodePtr node = line.BuildNode();
        const IntrusivePtr<Font> font = line.GetFont();
        const float fontHeight = font ? font->GetHeight() : 0.0f;
        const float x = line.alignment == 0 ? -line.width / 2
                        : line.alignment == 2 ? width_ / 2 - line.width
                                              : -width_ / 2;
        node->SetPosition(Vector3(x, top - height_ / 2 + (line.height - fontHeight) / 2, -0.05f), true);
        lineNode->Attach(HierarchyNodePtr(node));
        top += line.height;
        if (top > height_) break;
    }
    root_->RefreshNodeVisibility();
}

// --- caret and selection ---

void GUIEditBox::RebuildCaret()
{
    Unhang(caretNode_);
    RebuildSelection();
    if (mode_ == kViewOnly || !lineRoot_) return;
    cursor_.y = std::max(0, std::min(cursor_.y, static_cast<int32_t>(lines_.size()) - 1));
    if (cursor_.y < firstVisibleLine_ || cursor_.y >= firstVisibleLine_ + VisibleLineCount()) return;
    const Line& line = *lines_[static_cast<size_t>(cursor_.y)];
    caretNode_ = Rectangle(1, 0.9f * line.height, mode_ == kEditable ? caretColour_ : caretColour2_, 0.5f, 0.5f);
    // Centred on its line.
    const float top = LinesHeight(firstVisibleLine_, cursor_.y);
    caretNode_->SetPosition(Vector3(line.XAt(cursor_.x) - width_ / 2, top + line.height / 2 - height_ / 2, -1), true);
    const SceneNodePtr& lineNode = lineRoot_->GetNode();
    caretNode_->SetLayer(lineNode->GetLayer(), true);
    if (!IsCaretPhaseVisible()) caretNode_->SetAlpha(0);
    lineNode->Attach(HierarchyNodePtr(caretNode_));
}

void GUIEditBox::RebuildSelection()
{
    Unhang(selectionNode_);
    if (mode_ == kViewOnly || !lineRoot_ || !HasSelection()) return;
    const SceneNodePtr& lineNode = lineRoot_->GetNode();
    selectionNode_ = SceneNodePtr(new SceneNode);
    selectionNode_->SetPosition(Vector3(-width_ / 2, -height_ / 2, -0.01f), true);
    Point start, end;
    GetSelection(start, end);
    const uint32_t colour = focused_ ? selectionColour_ : (selectionColour_ & 0x00FFFFFFu) | 0x30000000u;
    float y = 0;
    const int32_t last = std::min(firstVisibleLine_ + VisibleLineCount(), static_cast<int32_t>(lines_.size()) - 1);
    for (int32_t row = firstVisibleLine_; row <= last; ++row) {
        const Line& line = *lines_[static_cast<size_t>(row)];
        if (row >= start.y && row <= end.y) {
            const float x0 = row == start.y ? line.XAt(start.x) : 0.0f;
            float x1 = row == end.y ? line.XAt(end.x) : line.width;
            if (std::fabs(x1 - line.width) < 0.1f) x1 = line.width + 2;
            if (x1 > x0) {
                SceneNodePtr rect = Rectangle(x1 - x0, line.height, colour, 0, 0);
                rect->SetPosition(Vector3(x0, y, 0), true);
                selectionNode_->Attach(HierarchyNodePtr(rect));
            }
        }
        y += line.height;
    }
    selectionNode_->SetLayer(lineNode->GetLayer(), true);
    selectionNode_->SetVisible(root_ && root_->IsVisible(), true, true);
    lineNode->Attach(HierarchyNodePtr(selectionNode_));
}

// --- scrolling ---

GUIScrollBarPtr GUIEditBox::CreateBar(bool vertical)
{
    GUIScrollBarPtr bar(new GUIScrollBar(root_.get(), "scrollbar", vertical, vertical ? height_ : width_,
                                         &GUIEditBox::OnBarChange));
    bar->Rename(GetName() + (vertical ? "_scrollbar_v" : "_scrollbar_h"));
    bar->SetTag(vertical ? 0 : 1);
    bar->SetOwner(this);
    bar->SetVisible(false);
    return bar;
}

void GUIEditBox::SetHorizontalScrollBar(bool wanted)
{
    hBarWanted_ = wanted;
    if (wanted && !hBar_ && root_) hBar_ = CreateBar(false);
    UpdateScrollBars();
}

void GUIEditBox::SetVerticalScrollBar(bool wanted)
{
    vBarWanted_ = wanted;
    if (wanted && !vBar_ && root_) vBar_ = CreateBar(true);
    UpdateScrollBars();
}

void GUIEditBox::OnBarChange(const GUIScrollBarPtr& bar)
{
    const GUIEditBoxPtr box(static_cast<GUIEditBox*>(bar->GetOwner()));
    if (bar->GetTag() != 0) box->SetHorizontalScroll(static_cast<float>(bar->GetValue()));
    else box->ScrollToLine(bar->GetValue());
}

void GUIEditBox::UpdateScrollBars()
{
    if (vBar_) {
        if (maxFirstLine_ > 0) {
            const int32_t visible = VisibleLineCount();
            vBar_->SetPageStep(visible);
            vBar_->SetArrowStep(1);
            vBar_->SetMaxValue(maxFirstLine_);
            if (std::fabs(vBar_->GetSize() - height_) > 1) vBar_->SetSize(height_);
            vBar_->SetPosition(Vector3((vBar_->GetThickness() + width_) / 2 + 2, 0, -1));
            const float factor = static_cast<float>(visible) / static_cast<float>(lines_.size());
            if (std::fabs(factor - lastFactorV_) > 0.01f) {
                vBar_->SetCursorFactor(factor);
                lastFactorV_ = factor;
            }
            vBar_->SetValue(firstVisibleLine_);
            vBar_->SetVisible(vBarWanted_ && !singleLine_);
        } else {
            vBar_->SetValue(0);
            vBar_->SetVisible(false);
        }
    }
    if (textWidth_ <= width_) {
        if (horizontalScroll_ != 0) {
            horizontalScroll_ = 0;
            if (lineRoot_) lineRoot_->SetPosition(0, 0, -0.5f);
        }
        if (hBar_) hBar_->SetVisible(false);
    } else if (hBar_) {
        hBar_->SetPageStep(static_cast<int32_t>(width_));
        hBar_->SetArrowStep(1);
        hBar_->SetMaxValue(static_cast<int32_t>(textWidth_ - width_));
        if (std::fabs(hBar_->GetSize() - width_) > 1) hBar_->SetSize(width_);
        hBar_->SetPosition(Vector3(0, (hBar_->GetThickness() + height_) / 2 + 2, -1));
        const float factor = width_ / textWidth_;
        if (std::fabs(factor - lastFactorH_) > 0.01f) {
            hBar_->SetCursorFactor(factor);
            lastFactorH_ = factor;
        }
        hBar_->SetValue(static_cast<int32_t>(horizontalScroll_));
        hBar_->SetVisible(hBarWanted_);
    }
}

void GUIEditBox::KeepCursorInView()
{
    caretBlinkStart_ = Singleton<Core>::Instance()->GetSystemTimer()->GetNow();
    const Line& line = *lines_[static_cast<size_t>(cursor_.y)];
    const float x = line.XAt(cursor_.x);
    if (x < horizontalScroll_ + kCaretMargin) {
        SetHorizontalScroll(x - kCaretMargin);
        UpdateScrollBars();
    } else if (x >= width_ + horizontalScroll_ - kCaretMargin) {
        SetHorizontalScroll(x - width_ + kCaretMargin);
        UpdateScrollBars();
    }
    if (cursor_.y < firstVisibleLine_) {
        ScrollToLine(cursor_.y);
    } else if (cursor_.y < firstVisibleLine_ + VisibleLineCount()) {
        RebuildCaret();
    } else {
        float sum = 0;
        int32_t row = cursor_.y;
        while (row >= 0 && sum + lines_[static_cast<size_t>(row)]->height <= height_) {
            sum += lines_[static_cast<size_t>(row)]->height;
            --row;
        }
        ScrollToLine(row + 1);
    }
}

void GUIEditBox::ScrollToLine(int32_t n)
{
    if (n == firstVisibleLine_) {
        RebuildCaret();
        return;
    }
    firstVisibleLine_ = std::max(0, std::min(n, maxFirstLine_));
    RebuildLayout();
    CallCallback(kEventChange);
}

void GUIEditBox::SetHorizontalScroll(float x)
{
    horizontalScroll_ = std::max(0.0f, std::min(x, std::max(0.0f, textWidth_ - width_)));
    if (lineRoot_) lineRoot_->SetPosition(-horizontalScroll_, 0, -0.5f);
    if (hBar_) hBar_->SetValue(static_cast<int32_t>(horizontalScroll_));
}

// --- pointer positions ---

bool GUIEditBox::TextPositionAt(float x, float y, Point& out) const
{
    if (!lineRoot_ || !lineRoot_->GetNode()) return false;
    const Vector3 world = lineRoot_->GetNode()->GetWorldPosition();
    float rel = y - (world.y - height_ / 2);
    const int32_t last = static_cast<int32_t>(lines_.size()) - 1;
    int32_t row = std::min(firstVisibleLine_, last);
    float top = 0;
    if (rel >= 0) {
        while (row < last && top + lines_[static_cast<size_t>(row)]->height <= rel) {
            top += lines_[static_cast<size_t>(row)]->height;
            ++row;
        }
    } else {
        while (row > 0 && rel < top) {
            --row;
            top -= lines_[static_cast<size_t>(row)]->height;
        }
    }
    const Line& line = *lines_[static_cast<size_t>(row)];
    const float relX = x - (world.x - width_ / 2);
    out = Point(line.ChunkIndexAtX(relX), row);
    return relX > 0 && relX <= line.width && rel >= top && rel < top + line.height;
}

// --- focus and flags ---

void GUIEditBox::SetFocused(bool focused)
{
    if (focused == focused_) return;
    focused_ = focused;
    CallCallback(kEventAfterSwitch);
    RebuildCaret();
}

bool GUIEditBox::IsEditable() const { return mode_ != kViewOnly && root_ && root_->IsVisible() && root_->IsEnabled(); }

bool GUIEditBox::IsVisible() const { return root_ && root_->IsOwnVisible(); }

void GUIEditBox::SetEnabled(bool enabled)
{
    if (!root_) return;
    root_->SetEnabled(enabled);
    if (!enabled && focused_) SetFocused(false);
}

void GUIEditBox::SetVisible(bool visible)
{
    if (!root_) return;
    root_->SetVisible(visible);
    if (!visible) {
        SetDragging(false);
        if (focused_) SetFocused(false);
    }
    RebuildCaret();
}

void GUIEditBox::SetDragging(bool dragging)
{
    dragging_ = dragging;
    if (layer_) layer_->SetEnabled(dragging);
}
