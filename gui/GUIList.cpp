// Sections: reading; building; items and cursor; scrolling; refresh; input.
#include "gui/GUIList.h"

#include <algorithm>
#include <cmath>

#include "core/Singleton.h"
#include "core/TextUtils.h"
#include "engine/ColorManager.h"
#include "engine/SceneGraph.h"
#include "engine/SizeValue.h"
#include "gui/Font.h"
#include "gui/LinkManager.h"
#include "gui/LocaleManager.h"
#include "gui/WidgetEvents.h"
#include "gui/WidgetParts.h"
#include "gui/WidgetPlacement.h"

namespace {

// Sizes read from a list element below this become the default size.
constexpr float kMinimumSize = 10.0f;
constexpr float kDefaultSize = 100.0f;

// Zero, a negative size or 9.9 gives 100, while 10 is kept as it is.
float SizeOrDefault(float size) { return size < kMinimumSize ? kDefaultSize : size; }

// Whole rows of a line height in a height, counted so that 100 / 20 is 5, not 4.99.
int32_t WholeRows(float height, float lineHeight)
{
    return static_cast<int32_t>(std::floor(height / lineHeight + 1e-4f));
}

// The lines to scroll before a position is in reach: 105 in rows of 20 takes 6.
int32_t LinesToReach(int32_t position, float lineHeight)
{
    // The small subtraction keeps 100 / 20 at 5 lines when the division comes out a hair above 5.
    return static_cast<int32_t>(std::ceil(static_cast<float>(position) / lineHeight - 1e-4f));
}

}  // namespace

// --- reading ---

GUIList::GUIList(GUIComponent* parent, const XMLElement& element) : GUIBaseObject(parent)
{
    // The name comes first, because Create builds the names of the parts from it.
    SetName(element.GetAttribute("name"));
    float width = SizeOrDefault(ParseSizeValue(element.GetAttribute("width"), ScreenWidth));
    float height = SizeOrDefault(ParseSizeValue(element.GetAttribute("height"), ScreenHeight));
    int32_t font = element.HasAttribute("font") ? StrToInt(element.GetAttribute("font")) : 1;
    float lineHeight = ParseSizeValue(element.GetAttribute("lineheight"), ScreenHeight);
    // Without a usable line height the row is one pixel taller than a measured "W". If the font is
    // not found, h stays 0 and the rows are 1 high.
    if (lineHeight < 1.0f) {
        float w = 0, h = 0;
        if (IntrusivePtr<Font> f = Singleton<LocaleManager>::Instance()->GetFont(font)) f->MeasureMarkupText("W", w, h);
        lineHeight = h + 1.0f;
    }
    const int32_t align = LookUpAlign(element.GetAttribute("align"));
    if (element.HasAttribute("bgcolor")) bgColor_ = ParseColorNumber(element.GetAttribute("bgcolor"));
    if (element.HasAttribute("selectorcolor")) selectorColor_ = ParseColorNumber(element.GetAttribute("selectorcolor"));
    if (element.HasAttribute("textshadowcolor")) {
        textShadowColor_ = ParseColorNumber(element.GetAttribute("textshadowcolor"));
        // A shadow colour other than 0 switches the shadow type from -1 to 0; a colour of 0 leaves
        // the type alone.
        if (textShadowColor_ != 0) textShadowType_ = 0;
    }
    frameStyle_.bgColor = frameStyle_.frameColor = 0xFFFFFFFFu;
    WidgetPlacement place;
    for (const XMLElement::Child& child : element.GetChildren()) {
        if (child.first == "panel") ReadFrameStyle(frameStyle_, *child.second);
        else place.ReadChild(child.first, *child.second);
    }
    // Runs after the whole loop, since the order of the children is not fixed. The sizes pass
    // through SizeOrDefault once more on their way into Create.
    place.ApplyCorners(width, height);
    if (!Create(parent, SizeOrDefault(width), SizeOrDefault(height), lineHeight, font, align)) return;
    // Refresh does nothing until EndUpdate, so the rows are filled once and not per item. AddItem
    // still follows the end meanwhile: ten items of height 20 in a box of 100 leave the scroll
    // position at 100, showing the last five.
    BeginUpdate();
    for (const XMLElement::Child& child : element.GetChildren())
        if (child.first == "item") AddItem(Translate(child.second->GetText()));
    EndUpdate();
    SetPosition(place.centre);
    if (element.HasAttribute("selectable")) SetSelectable(StrToBool(element.GetAttribute("selectable")));
    // Has to follow the items, because SetCursor turns an index that has no item yet into -1.
    if (element.HasAttribute("cursorindex")) SetCursor(StrToInt(element.GetAttribute("cursorindex")));
    if (element.HasAttribute("scrollbyline")) SetScrollByLine(StrToBool(element.GetAttribute("scrollbyline")));
}

GUIList::~GUIList() = default;

void GUIList::Detach()
{
    // Holds a reference to the end of the method, as detaching may drop the last one held
    // elsewhere.
    const IntrusivePtr<GUIList> self(this);
    ReleaseWidget(scrollBar_);
    GUIBaseObject::Detach();
}

// --- building ---

bool GUIList::Create(GUIComponent* parent, float width, float height, float lineHeight, int32_t font, int32_t align)
{
    // A list refused here has no root, and SetSize, SetScrollBar and Refresh all test for that, so
    // later calls on it do no drawing work.
    if (!parent || !parent->GetScreen()) return false;
    parent_ = parent;
    // The line height is a divisor in the row counts and in the scrolling, so it is kept at 1 or
    // more.
    lineHeight_ = std::max(lineHeight, 1.0f);
    font_ = font;
    align_ = align;
    root_ = MakeWidgetPart(*parent, GetName() + "_root", MakeColorQuad(bgColor_, width, height, false), this,
                           kComponentList);
    root_->SetPosition(0, 0, 1.0f);
    RouteEventsToWidget<GUIList, kEventWheelForward, kEventWheelBack>(*root_);
    // The clip root stays still while the line root below it moves with the scrolling, carrying
    // rows and selector together. Background and scroll bar hang on the root instead, outside the
    // clipping.
    clipRoot_ = MakeWidgetPart(*root_, GetName() + "_cliproot", SceneNodePtr(), this);
    lineRoot_ = MakeWidgetPart(*clipRoot_, GetName() + "_lineroot", SceneNodePtr(), this);
    selector_ = MakeWidgetPart(*lineRoot_, GetName() + "_selector",
                               MakeColorQuad(selectorColor_, width, lineHeight_, true), this);
    // Only the component's size is zero; the quad keeps its own, so the bar can be drawn without
    // taking the pointer from the rows.
    selector_->SetWidth(0);
    selector_->SetHeight(0);
    selector_->SetVisible(false);
    // Comes before SetSize, whose Refresh makes and drops a counted pointer to this list. During
    // construction the registered reference keeps that drop from being the last one.
    parent->GetScreen()->RegisterObject(GUIBaseObjectPtr(this));
    SetSize(width, height);
    // Needs the height stored by SetSize, which the new bar is built with.
    SetScrollBar(true);
    SetSelectable(false);
    Singleton<LinkManager>::Instance()->connect(this, &GUIList::OnLinksChanged);
    return true;
}

// Before Create has made the root this does nothing, and the sizes are not stored either.
void GUIList::SetSize(float width, float height)
{
    if (!root_) return;
    width_ = width;
    height_ = height;
    ResizeColorQuad(*root_->GetNode(), width, height);
    clipRoot_->GetNode()->SetClipRegion(-width / 2, -height / 2, width / 2, height / 2);
    ResizeColorQuad(*selector_->GetNode(), width, lineHeight_);
    // The number of rows depends on the height and their x on the width, so the rows are built
    // anew. They stay without captions until the Refresh below.
    BuildLines();
    UpdateScrollBar();
    RebuildBackground();
    Refresh();
}

void GUIList::BuildLines()
{
    for (const GUIComponentPtr& line : lines_) {
        line->Detach();
        lineRoot_->RemoveChild(line.get());
    }
    lines_.clear();
    // Rows stand at the edge their text is aligned to: -100 for left and 100 for right in a list
    // 200 wide, otherwise 0.
    const float x = align_ == kAlignLeft ? -width_ / 2 : align_ == kAlignRight ? width_ / 2 : 0.0f;
    const int32_t rows = GetVisibleLineCount();
    for (int32_t i = 0; i < rows; ++i) {
        GUIComponentPtr line =
            MakeWidgetPart(*lineRoot_, GetName() + "_line" + std::to_string(i), SceneNodePtr(), this);
        // With rows of 20 in a box of 100 the first row's middle is at -40 and the sixth's at 60.
        // That one lies below the box and comes into view as the line root moves up.
        line->SetPosition(x, std::floor((static_cast<float>(i) + 0.5f) * lineHeight_ - height_ / 2), -0.5f);
        TextStyle& style = line->GetTextStyle();
        style.font = font_;
        style.color = 0xFFFFFFFFu;
        style.shadowType = textShadowType_;
        style.shadowColor = textShadowColor_;
        style.horizontalAlign = align_;
        // Moves the pointer area back to the middle of the box, since the row itself may stand at
        // an edge: x -100 gives a centre of 100.
        line->SetCenter(static_cast<int32_t>(-x), 0);
        line->SetWidth(0);
        line->SetHeight(0);
        // The tag is the row, not the item; OnComponentEvent adds the first visible item to it.
        line->SetTag(i);
        line->SetCursor(0);
        RouteEventsToWidget<GUIList, kEventClick, kEventRightClick, kEventMouseIn, kEventMouseOut, kEventMouseMove,
                            kEventLeftPressed, kEventLeftReleased, kEventDoubleClick>(*line);
        lines_.push_back(line);
    }
}

// Replaces the panel's node with one for the current size. Without a panel the old node is still
// removed and none takes its place.
void GUIList::RebuildBackground()
{
    if (background_) {
        root_->DetachWidgetNode(background_);
        background_->Die(true);
        background_.reset();
    }
    if (!frameStyle_.panel) return;
    background_ = frameStyle_.panel->CreateNode(width_ + frameStyle_.extraWidth, height_ + frameStyle_.extraHeight,
                                                frameStyle_.bgColor, frameStyle_.frameColor, &frameStyle_.hiddenParts,
                                                Vector2(), Vector2());
    background_->SetLayer(root_->GetNode()->GetLayer(), true);
    root_->AttachWidgetNode(background_);
}

int32_t GUIList::GetVisibleLineCount() const
{
    // Rows of 20 in a box of 100 give 6: scrolled by 10, half a row shows at the top and another
    // half at the bottom.
    return static_cast<int32_t>(std::ceil(height_ / lineHeight_ - 1e-4f)) + 1;
}

int32_t GUIList::GetWholeLineCount() const { return WholeRows(height_, lineHeight_); }

// --- items and cursor ---

void GUIList::AddItem(const std::string& text)
{
    // Asked before inserting, because the new item moves the end. With ten rows of 20 in a box of
    // 100 the end is 100, and after the insertion 120, so a list standing at 100 would no longer
    // count as being there.
    const bool atEnd = ShowsEnd();
    InsertItem(GetCount(), text);
    if (atEnd) ScrollToEnd();
}

// An index of 0 or less inserts at the front, one at or past the count appends.
void GUIList::InsertItem(int32_t index, const std::string& text)
{
    if (index <= 0) items_.insert(items_.begin(), text);
    else if (index >= GetCount()) items_.push_back(text);
    else items_.insert(items_.begin() + index, text);
    Refresh();
}

// RefreshLine relies on the empty string for an index without an item: it blanks the rows below
// the last item.
std::string GUIList::GetItem(int32_t index) const
{
    return IsValidIndex(index) ? items_[static_cast<size_t>(index)] : std::string();
}

// Pairs do not nest: the first EndUpdate turns refreshing on again, however many BeginUpdate calls
// came before.
void GUIList::EndUpdate()
{
    updating_ = true;
    Refresh();
}

void GUIList::SetCursor(int32_t index)
{
    if (!IsValidIndex(index)) index = -1;
    // Also ends a loop: Refresh raises the change event, and a callback that sets the same cursor
    // again stops here.
    if (index == cursor_) return;
    cursor_ = index;
    Refresh();
}

void GUIList::SetSelectable(bool selectable)
{
    // Switching this off leaves the cursor where it is; only the pointer areas and the selecting
    // in OnComponentEvent change.
    selectable_ = selectable;
    Refresh();
}

void GUIList::SetScrollByLine(bool byLine)
{
    // The bar's unit changes between pixels and lines, and Refresh gives it a matching range,
    // steps and value.
    scrollByLine_ = byLine;
    Refresh();
}

void GUIList::SetEventCallback(int32_t id, GUIListCallback callback)
{
    // One callback is kept for an event; a null one switches it off.
    if (id >= 0 && id < kGUIEventCount) callbacks_[id] = callback;
}

void GUIList::OnLinksChanged(int32_t) { Refresh(); }

// --- scrolling ---

void GUIList::SetScrollPosition(int32_t pixels)
{
    // Any value may be passed, as Refresh limits it. Between BeginUpdate and EndUpdate it stays
    // unlimited.
    scrollPosition_ = pixels;
    Refresh();
}

void GUIList::ScrollToLine(int32_t line)
{
    SetScrollPosition(static_cast<int32_t>(static_cast<float>(line) * lineHeight_));
}

void GUIList::ScrollToEnd()
{
    // While the user drags the bar, added items must not pull the list away.
    if (scrollBar_ && scrollBar_->IsDragging()) return;
    SetScrollPosition(static_cast<int32_t>(GetTotalHeight() - height_));
}

// --- refresh ---

bool GUIList::IsInteractive() const { return selectable_ || scrollBar_; }

// Brings rows, selector and bar in line with the items, the scroll position and the cursor.
// Methods that change one of these end here, so it must stay cheap to repeat.
void GUIList::Refresh()
{
    if (!updating_ || !root_ || !root_->GetScreen()) return;
    // The change event below runs a callback that may let go of the list.
    const IntrusivePtr<GUIList> self(this);
    // The outer max has the last word: three rows of 20 in a box of 100 have their end at -40, and
    // the position becomes 0.
    scrollPosition_ = std::max(0, std::min(scrollPosition_, GetEndPosition()));
    const int32_t lineHeight = std::max(1, static_cast<int32_t>(lineHeight_));
    // A position of 45 in rows of 20 makes item 2 the first and moves the line root up by 5.
    firstVisible_ = scrollPosition_ / lineHeight;
    lineRoot_->SetPosition(0, static_cast<float>(-(scrollPosition_ % lineHeight)), 0);
    if (cursor_ >= GetCount()) cursor_ = GetCount() - 1;
    // Hidden first and shown again by the row that holds the cursor, so it stays hidden when the
    // cursor's item is scrolled away.
    selector_->SetVisible(false);
    const bool interactive = IsInteractive();
    root_->SetWidth(interactive ? static_cast<int32_t>(width_) : 0);
    root_->SetHeight(interactive ? static_cast<int32_t>(height_) : 0);
    for (int32_t row = 0; row < static_cast<int32_t>(lines_.size()); ++row) RefreshLine(row);
    UpdateScrollBar();
    // Raised after each full refresh, whether or not anything changed. The first row stands for
    // the list, so the callback gets the first visible item.
    if (!lines_.empty()) OnComponentEvent(kEventChange, *lines_[0], kNoEventPosition, kNoEventPosition);
}

void GUIList::RefreshLine(int32_t row)
{
    GUIComponent& line = *lines_[static_cast<size_t>(row)];
    const int32_t item = firstVisible_ + row;
    // The part of the row inside the box takes the pointer, less a pixel between rows.
    const Vector3 at = line.GetPosition();
    const float middle = at.y + lineRoot_->GetPosition().y;
    // Scrolled by 5 with rows of 20 in a box of 100, the first row's middle is at -45. Its area
    // runs from -50, cut off from -54.5, to -35.5, and the centre moves down by 2 to match.
    const float top = std::max(middle - (lineHeight_ - 1) / 2, -height_ / 2);
    const float bottom = std::min(middle + (lineHeight_ - 1) / 2, height_ / 2);
    // A row wholly outside has its bottom above its top after the cut, as the sixth row does in an
    // unscrolled list: 50.5 to 50.
    const bool hit = IsInteractive() && bottom > top;
    line.SetWidth(hit ? static_cast<int32_t>(width_) : 0);
    line.SetHeight(hit ? static_cast<int32_t>(bottom - top) : 0);
    line.SetCenter(line.GetXCenter(), static_cast<int32_t>(std::lround((top + bottom) / 2 - middle)));
    TextStyle& style = line.GetTextStyle();
    if (item == cursor_ && cursor_ >= 0) {
        style.shadowType = 0;
        style.shadowColor = 0xFF000000u;
    } else {
        // Set back explicitly, since the row may have shown the cursor's item before.
        style.shadowType = textShadowType_;
        style.shadowColor = textShadowColor_;
    }
    line.SetCaption(GetItem(item));
    if (item != cursor_ || cursor_ < 0) return;
    // Selector and rows share a parent, so the row's y fits unchanged; the added depth puts the
    // bar behind the text.
    selector_->SetPosition(0, at.y, at.z + 0.01f);
    selector_->SetVisible(true);
}

void GUIList::SetScrollBar(bool on)
{
    if (on && !scrollBar_ && root_) {
        scrollBar_ = GUIScrollBarPtr(
            new GUIScrollBar(root_.get(), "scrollbar", true, height_, &ForwardScrollBarChange<GUIList, GUIScrollBar>));
        scrollBar_->Rename(GetName() + "_scrollbar");
        scrollBar_->SetOwner(this);
        // The factor last sent belonged to an earlier bar, so forgetting it makes UpdateScrollBar
        // send it again.
        lastCursorFactor_ = 0;
    }
    if (!on) ReleaseWidget(scrollBar_);
    Refresh();
}

void GUIList::OnScrollBarChange()
{
    if (!scrollBar_) return;
    // By line, the last step may aim too far: with the end at 105 and rows of 20, step 6 asks for
    // 120 and Refresh limits it to 105.
    if (scrollByLine_) ScrollToLine(scrollBar_->GetValue());
    else SetScrollPosition(scrollBar_->GetValue());
}

int32_t GUIList::GetEndPosition() const { return static_cast<int32_t>(GetTotalHeight() - height_); }

// By the position, not the bar: a by-line list whose height is not a whole
// number of rows ends between two of the bar's steps.
bool GUIList::ShowsEnd() const { return !scrollBar_ || scrollPosition_ >= GetEndPosition(); }

void GUIList::UpdateScrollBar()
{
    if (!scrollBar_) return;
    GUIScrollBar& bar = *scrollBar_;
    const int32_t count = GetCount();
    // Scrolled by line, the last step is the one that reaches the end, also
    // when the box's height is not a whole number of rows.
    const int32_t whole = GetWholeLineCount();
    const int32_t maximum = scrollByLine_ ? LinesToReach(GetEndPosition(), lineHeight_) : GetEndPosition();
    // Everything fits. Past this test there is at least one item, so the divisions below have no
    // zero divisor.
    if (maximum <= 0) {
        bar.SetVisible(false);
        return;
    }
    if (std::fabs(bar.GetSize() - height_) >= 1) bar.SetSize(height_);
    // Puts the bar outside the box with a gap of 2: a width of 200 and a thickness of 16 give 110,
    // so the bar covers 102 to 118.
    const float x = (width_ + bar.GetThickness()) / 2 + 2;
    const GUIComponentPtr& barRoot = bar.GetRootComponent();
    if (barRoot && std::fabs(barRoot->GetPosition().x - x) >= 1) bar.SetPosition(Vector3(x, 0, -1.0f));
    bar.SetPageStep(scrollByLine_ ? 1 : static_cast<int32_t>(height_));
    bar.SetArrowStep(scrollByLine_ ? 1 : static_cast<int32_t>(lineHeight_));
    bar.SetMaxValue(maximum);
    // The share of the list that shows: five of ten rows, or 100 of 200 pixels, give 0.5.
    const float factor =
        scrollByLine_ ? static_cast<float>(whole) / static_cast<float>(count) : height_ / GetTotalHeight();
    if (std::fabs(factor - lastCursorFactor_) > 0.01f) {
        bar.SetCursorFactor(factor);
        lastCursorFactor_ = factor;
    }
    // By line, the end needs its own case: at position 105 in rows of 20 the first visible item is
    // 5, but the bar's last step is 6.
    if (!scrollByLine_) bar.SetValue(scrollPosition_);
    else bar.SetValue(ShowsEnd() ? maximum : firstVisible_);
    bar.SetVisible(true);
}

// --- input ---

void GUIList::OnComponentEvent(int32_t id, GUIComponent& component, int32_t, int32_t)
{
    const IntrusivePtr<GUIList> self(this);
    // May lie past the last item when the event comes from an empty row, so a callback has to
    // check it.
    const int32_t item = firstVisible_ < 0 ? -1 : static_cast<int32_t>(component.GetTag()) + firstVisible_;
    if (callbacks_[id]) callbacks_[id](self, item);
    // The change event is left out because Refresh raises it with the first row; with a button
    // held it would move the cursor there. The screen is tested after the callback, which may have
    // detached the component.
    if (id != kEventChange && selectable_ && component.GetScreen()) {
        const ScreenInput& input = component.GetScreen()->Input();
        // Entering a row with the button held counts too, so dragging moves the cursor along. An
        // empty row below the items clears it.
        if (input.left || input.touchDown) SetCursor(item);
    }
    if ((id == kEventWheelForward || id == kEventWheelBack) && scrollBar_) {
        // One notch is one row in either mode, counted in the bar's current unit.
        const int32_t step = scrollByLine_ ? 1 : static_cast<int32_t>(lineHeight_);
        // The bar moves first, and the list then takes its position from the bar's new value.
        scrollBar_->SetValue(scrollBar_->GetValue() + (id == kEventWheelForward ? -step : step));
        OnScrollBarChange();
    }
}
