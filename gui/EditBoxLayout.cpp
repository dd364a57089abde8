// The edit box's view: the lines, caret and selection laid out under the line
// root, scrolling and the scroll bars, the text position under the pointer.
//
// Index: nodes; layout; caret and selection; scrolling; pointer positions.
#include <algorithm>
#include <cmath>

#include "core/Core.h"
#include "core/Singleton.h"
#include "engine/Vector.h"
#include "gui/GUIEditBox.h"

namespace {

// Turns the text into scene nodes under lineRoot_ and keeps them in step with scrolling.
// RebuildLayout empties that root, limits the first visible line, updates the bars, caret and
// selection, then attaches line nodes until the box is full. It relies on textWidth_ and
// maxFirstLine_, so RecomputeWidths has to run first when line sizes change. Vertical scrolling
// goes by whole lines and rebuilds the layout, while horizontal scrolling just shifts the root.
// Positions count from the centre of the box, hence the halves subtracted throughout, and
// TextPositionAt reverses the same arithmetic for the pointer.
void Unhang(SceneNodePtr& node)
{
    if (!node) return;
    if (HierarchyNode* parent = node->GetParent()) parent->Detach(HierarchyNodePtr(node), true);
    node.reset();
}

}  // namespace

// --- nodes ---

SceneNodePtr GUIEditBox::PlainRectangle(float width, float height, uint32_t colour, float anchorX, float anchorY)
{
    SceneNodePtr node(new SceneNode);
    Mesh mesh(1, 1, width, height);
    mesh.anchorX = anchorX;
    mesh.anchorY = anchorY;
    mesh.SetColor(colour);
    node->SetMesh(mesh);
    return node;
}


GUIEditBox::~GUIEditBox()
{
    // The scene tree holds its own references to these nodes, so dropping the members alone would
    // leave them hanging there.
    Unhang(caretNode_);
    Unhang(selectionNode_);
    // Comes before Unhang, which clears the pointer that the root needs here.
    if (panelNode_ && root_) root_->DetachWidgetNode(panelNode_);
    Unhang(panelNode_);
    lines_.clear();
    undoList_.clear();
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
    // The margin leaves room for the caret behind the last character of the widest line.
    textWidth_ = widest + kCaretMargin;
    maxFirstLine_ = 0;
    if (singleLine_) return;
    float sum = 0;
    for (int32_t i = static_cast<int32_t>(lines_.size()) - 1; i >= 0; --i) {
        sum += lines_[static_cast<size_t>(i)]->height;
        // Found by adding heights from the bottom up. With ten lines of 20 in a box 90 high, the
        // sum reaches 100 at row 5, so row 6 is the furthest first line and rows 6 to 9 fill the
        // last view. Text that fits leaves it at 0.
        if (sum >= height_) {
            maxFirstLine_ = i + 1;
            break;
        }
    }
}

void GUIEditBox::RebuildLayout()
{
    // While updateCounter_ is above zero the rebuild is skipped, so a batch of changes needs a
    // call once the counter is back at zero.
    if (updateCounter_ > 0 || !root_ || !lineRoot_) return;
    const SceneNodePtr& lineNode = lineRoot_->GetNode();
    lineNode->DetachAll();
    // DetachAll has already taken these two nodes out of the tree; RebuildCaret makes new ones.
    caretNode_.reset();
    selectionNode_.reset();
    // The text may have become shorter since the last scroll. The caret and selection below count
    // from this row, so it is corrected first.
    firstVisibleLine_ = std::max(0, std::min(firstVisibleLine_, maxFirstLine_));
    UpdateScrollBars();
    RebuildCaret();
    // Different text may now lie under a pointer that has not moved.
    UpdatePointer();
    float top = 0;
    for (size_t i = static_cast<size_t>(firstVisibleLine_); i < lines_.size(); ++i) {
        Line& line = *lines_[i];
        SceneNodePtr node = line.BuildNode();
        const IntrusivePtr<Font> font = line.GetFont();
        const float fontHeight = font ? font->GetHeight() : 0.0f;
        const float x = LineLeft(line) - width_ / 2;
        // A line taller than its font has its text centred: a height of 30 with a font of 20 moves
        // it down by 5. The depths keep selection (-0.01), text (-0.05) and caret (-1) apart.
        node->SetPosition(Vector3(x, top - height_ / 2 + (line.height - fontHeight) / 2, -0.05f), true);
        lineNode->Attach(HierarchyNodePtr(node));
        top += line.height;
        // Tested after attaching, so a line cut off by the bottom edge is still drawn although
        // VisibleLineCount leaves it out.
        if (top > height_) break;
    }
    root_->RefreshNodeVisibility();
}

float GUIEditBox::LineLeft(const Line& line) const
{
    if (line.alignment == 0) return (width_ - line.width) / 2;
    if (line.alignment == 2) return width_ - line.width;
    return 0;
}

// --- caret and selection ---

void GUIEditBox::RebuildCaret()
{
    Unhang(caretNode_);
    // Done before the early returns below, since the selection must be refreshed even when the
    // caret is out of view.
    RebuildSelection();
    if (mode_ == kViewOnly || !lineRoot_) return;
    // Lines may have been removed since the cursor was set, and the row is used as an index
    // further down.
    cursor_.y = std::max(0, std::min(cursor_.y, static_cast<int32_t>(lines_.size()) - 1));
    if (cursor_.y < firstVisibleLine_ || cursor_.y >= firstVisibleLine_ + VisibleLineCount()) return;
    const Line& line = *lines_[static_cast<size_t>(cursor_.y)];
    caretNode_ = PlainRectangle(1, 0.9f * line.height, mode_ == kEditable ? caretColour_ : caretColour2_, 0.5f, 0.5f);
    // Centred on its line.
    const float top = LinesHeight(firstVisibleLine_, cursor_.y);
    const float x = LineLeft(line) + line.XAt(cursor_.x) - width_ / 2;
    caretNode_->SetPosition(Vector3(x, top + line.height / 2 - height_ / 2, -1), true);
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
    // The node sits at the top left corner of the box, so the rectangles can be placed in plain
    // box coordinates.
    selectionNode_->SetPosition(Vector3(-width_ / 2, -height_ / 2, -0.01f), true);
    Point start, end;
    GetSelection(start, end);
    // Without focus the colour stays but its alpha becomes 0x30: 0xFF3366CC turns into 0x303366CC.
    const uint32_t colour = focused_ ? selectionColour_ : (selectionColour_ & 0x00FFFFFFu) | 0x30000000u;
    float y = 0;
    // Goes one row past the lines that fit whole, to cover the one cut off at the bottom.
    const int32_t last = std::min(firstVisibleLine_ + VisibleLineCount(), static_cast<int32_t>(lines_.size()) - 1);
    for (int32_t row = firstVisibleLine_; row <= last; ++row) {
        const Line& line = *lines_[static_cast<size_t>(row)];
        if (row >= start.y && row <= end.y) {
            const float x0 = row == start.y ? line.XAt(start.x) : 0.0f;
            float x1 = row == end.y ? line.XAt(end.x) : line.width;
            // A selection that reaches the end of a line sticks out by 2, which also gives an
            // empty selected line a visible mark.
            if (std::fabs(x1 - line.width) < 0.1f) x1 = line.width + 2;
            if (x1 > x0) {
                SceneNodePtr rect = PlainRectangle(x1 - x0, line.height, colour, 0, 0);
                rect->SetPosition(Vector3(LineLeft(line) + x0, y, 0), true);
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
    // OnBarChange tells the two bars apart by this tag and finds the box through the owner.
    bar->SetTag(vertical ? 0 : 1);
    bar->SetOwner(this);
    bar->SetVisible(false);
    return bar;
}

void GUIEditBox::SetHorizontalScrollBar(bool wanted)
{
    // The wish is stored apart from the bar's visibility, because a wanted bar still hides while
    // the text fits.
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
    // The reference keeps the box alive while ScrollToLine runs the change callback.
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
            // The share of lines in view, such as 5 of 20 giving 0.25; it is passed on only when
            // it has moved by more than 0.01.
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
        // After the text has shrunk to fit, an old offset would leave it shifted with no bar to
        // bring it back.
        if (horizontalScroll_ != 0) {
            horizontalScroll_ = 0;
            if (lineRoot_) lineRoot_->SetPosition(0, 0, -0.5f);
        }
        if (hBar_) hBar_->SetVisible(false);
    } else if (hBar_) {
        hBar_->SetPageStep(ClampToInt32(width_));
        hBar_->SetArrowStep(1);
        // Text 350 wide in a box of 200 can scroll by 150.
        hBar_->SetMaxValue(ClampToInt32(static_cast<double>(textWidth_) - width_));
        if (std::fabs(hBar_->GetSize() - width_) > 1) hBar_->SetSize(width_);
        hBar_->SetPosition(Vector3(0, (hBar_->GetThickness() + height_) / 2 + 2, -1));
        const float factor = width_ / textWidth_;
        if (std::fabs(factor - lastFactorH_) > 0.01f) {
            hBar_->SetCursorFactor(factor);
            lastFactorH_ = factor;
        }
        hBar_->SetValue(ClampToInt32(horizontalScroll_));
        hBar_->SetVisible(hBarWanted_);
    }
}

void GUIEditBox::KeepCursorInView()
{
    // Restarting the blink keeps the caret visible while it moves; it must happen before
    // RebuildCaret asks for the phase.
    caretBlinkStart_ = Singleton<Core>::Instance()->GetSystemTimer()->GetNow();
    const Line& line = *lines_[static_cast<size_t>(cursor_.y)];
    const float x = line.XAt(cursor_.x);
    if (x < horizontalScroll_ + kCaretMargin) {
        // SetHorizontalScroll limits the value, so near the start of a line the offset ends at 0
        // instead of going negative.
        SetHorizontalScroll(x - kCaretMargin);
        UpdateScrollBars();
    } else if (x >= width_ + horizontalScroll_ - kCaretMargin) {
        SetHorizontalScroll(x - width_ + kCaretMargin);
        UpdateScrollBars();
    }
    if (cursor_.y < firstVisibleLine_) {
        ScrollToLine(cursor_.y);
    } else if (cursor_.y < firstVisibleLine_ + VisibleLineCount()) {
        // The row is already in view, so the line nodes can stay as they are.
        RebuildCaret();
    } else {
        float sum = 0;
        int32_t row = cursor_.y;
        // Walks up from the cursor's row for as long as lines fit, which makes that row the last
        // whole one. With a height of 100, lines of 20 and the cursor on row 30, rows 30 to 26 fit
        // and 26 becomes the first line.
        while (row >= 0 && sum + lines_[static_cast<size_t>(row)]->height <= height_) {
            sum += lines_[static_cast<size_t>(row)]->height;
            --row;
        }
        ScrollToLine(row + 1);
    }
}

void GUIEditBox::ScrollToLine(int32_t n)
{
    // An unchanged first line sends no change event, but the cursor may have moved, so the caret
    // and selection are redone.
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
    // The caret and selection hang under the same root and move along with the text.
    if (lineRoot_) lineRoot_->SetPosition(-horizontalScroll_, 0, -0.5f);
    if (hBar_) hBar_->SetValue(ClampToInt32(horizontalScroll_));
}

// --- pointer positions ---

bool GUIEditBox::TextPositionAt(float x, float y, Point& out) const
{
    if (!lineRoot_ || !lineRoot_->GetNode()) return false;
    // The root's position already includes the horizontal scroll, so no offset is added below.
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
        // Above the box the walk continues into lines scrolled out of view, so a drag can reach
        // them. With first row 5, lines of 20 and a distance of -30, it stops at row 3.
        while (row > 0 && rel < top) {
            --row;
            top -= lines_[static_cast<size_t>(row)]->height;
        }
    }
    const Line& line = *lines_[static_cast<size_t>(row)];
    const float relX = x - (world.x - width_ / 2) - LineLeft(line);
    out = Point(line.ChunkIndexAtX(relX), row);
    // The position above is filled in for a point outside the text too; the result says whether
    // the point really lies on the line, which is what links need.
    return relX > 0 && relX <= line.width && rel >= top && rel < top + line.height;
}

