// The edit box's per-frame work (link refresh, focus and font checks, caret
// blink, the keys) and its pointer handling (press, drag, links, cursor).
#include <algorithm>

#include "core/Core.h"
#include "core/Log.h"
#include "core/Singleton.h"
#include "engine/InputManager.h"
#include "engine/KeyCodes.h"
#include "gui/GUIEditBox.h"
#include "gui/GUIScreen.h"
#include "gui/LinkManager.h"
#include "gui/LocaleManager.h"

namespace {

// Runs an edit box frame by frame and answers the pointer events sent to it. Update brings links,
// focus and font up to date, then reads the screen's input and passes the key and the typed
// character to the substitution buffer and to HandleKey, which moves the cursor, edits or scrolls.
// OnComponentEvent turns a left press into a cursor position and a drag, which moves reported over
// the drag catcher extend until the release. UpdatePointer chooses the hover cursor by the same
// rule that decides whether a click runs a link. Blinking and the throttled checks share one
// clock.
int64_t SystemNow() { return Singleton<Core>::Instance()->GetSystemTimer()->GetNow(); }

// The low byte decides, so a sign-extended -32 becomes 224 and counts as printable, while 8
// (Backspace) and 13 (Return) do not.
bool IsPrintable(int32_t typed) { return typed != 0 && static_cast<uint8_t>(typed) > 31; }

}  // namespace

bool GUIEditBox::IsCaretPhaseVisible() const
{
    // The caret shows for the first half of a blink cycle. RebuildCaret asks here too, so a caret
    // rebuilt in the dark half starts hidden instead of flashing.
    return focused_ && Singleton<Core>::Instance()->IsActive() && SystemNow() - caretBlinkStart_ <= 500;
}

// --- the frame ---

void GUIEditBox::Update()
{
    if (!root_) return;
    // Holds a reference for the whole call, so that a handler which lets go of the box cannot
    // destroy it halfway through.
    const GUIEditBoxPtr self(this);
    const int64_t now = SystemNow();
    // Changed ids pile up and are handled in one batch, so a burst of link changes costs one
    // rebuild; ids that come sooner than 50 units after the last batch wait.
    if (!changedLinks_.empty() && now - lastLinkRefresh_ > 50) {
        for (const LinePtr& line : lines_) {
            const bool holdsLink = std::any_of(line->chunks.begin(), line->chunks.end(),
                                               [](const ChunkPtr& c) { return c->kind == kLink; });
            if (holdsLink)
                for (int32_t id : changedLinks_) line->RefreshLinks(id);
        }
        lastLinkRefresh_ = now;
        changedLinks_.clear();
        // The nodes on screen are copies of the lines' cached nodes, so refreshed links show only
        // after the layout is built again.
        RebuildLayout();
    }
    if (now - lastFocusCheck_ > 10) {
        lastFocusCheck_ = now;
        if (focused_ && !IsEditable()) {
            // Handed on while this box still counts as the focused one, so that
            // the search starts after it and reaches every other box.
            if (GUIScreen* screen = Screen()) screen->MoveFocus(false, true);
            // Still focused here means that the search found no other box to take over, or that
            // there is no screen to search.
            if (focused_) SetFocused(false);
        }
        // A font change is noticed by polling: the slot is looked up again and the pointer
        // compared with the font in use.
        IntrusivePtr<Font> font = Singleton<LocaleManager>::Instance()->GetFont(fontSlot_);
        if (font && font != font_) {
            LOG_INFO << "* GUIEditBox: font changing detected! Updated.";
            SetFont(fontSlot_);
        }
    }
    GUIScreen* screen = Screen();
    if (!screen) return;
    const ScreenInput& input = screen->Input();
    Keyboard& keyboard = Singleton<InputManager>::Instance()->GetKeyboard();
    const bool ctrl = input.ctrl, shift = input.shift;
    const bool alt = keyboard.IsKeyDown(KEY_LALT) || keyboard.IsKeyDown(KEY_ALT);
    const int32_t key = input.pressedKey;
    // An unfocused box must not read the character queue, or it would swallow what was typed for
    // another box.
    const int32_t typed = focused_ ? keyboard.GetChar() : 0;
    // In an editable box links react only while Ctrl is held, so pressing or releasing it can
    // change the cursor over a pointer that has not moved.
    if (ctrl != lastCtrl_) {
        lastCtrl_ = ctrl;
        UpdatePointer();
    }
    if (!focused_) {
        if (caretNode_) caretNode_->SetAlpha(0);
        return;
    }
    // With a cycle begun at 5000, the caret shows up to 5500, is hidden from 5501 and comes back
    // at 6001 at the earliest.
    if (now - caretBlinkStart_ > 1000) {
        caretBlinkStart_ = now;
        if (caretNode_) caretNode_->SetAlpha(255);
    }
    if (caretNode_ && !IsCaretPhaseVisible()) caretNode_->SetAlpha(0);
    const std::string bufferBefore = substitution_;
    // This must precede HandleKey, because TypeCharacter applies substitutions and the character
    // just typed has to be in the buffer by then.
    if (enableSubstitution_) UpdateSubstitutionBuffer(typed, key, ctrl, alt);
    // A character this frame's key action left unused is read again next frame.
    if (!HandleKey(key, typed, ctrl, shift) && typed != 0) {
        keyboard.UngetChar(typed);
        // It counts in the substitution buffer when it is read again; this
        // frame's buffer saw the key alone.
        if (enableSubstitution_ && substitution_ == bufferBefore + static_cast<char>(typed)) {
            substitution_ = bufferBefore;
            UpdateSubstitutionBuffer(0, key, ctrl, alt);
        }
    }
}

void GUIEditBox::UpdateSubstitutionBuffer(int32_t typed, int32_t key, bool ctrl, bool alt)
{
    // Any other key or character breaks the typed run, except Shift, which is needed for capitals.
    // A frame with no input leaves the buffer as it is.
    if (IsPrintable(typed) && !ctrl && !alt) substitution_ += static_cast<char>(typed);
    else if ((typed != 0 || key != 0) && key != KEY_LSHIFT && key != KEY_RSHIFT) substitution_.clear();
}

void GUIEditBox::TypeCharacter(uint8_t character)
{
    // New text continues in the colour of the chunk before the cursor. At the start of a line that
    // is the last chunk of the line above, and failing that the box's text colour.
    uint32_t colour = textColour_;
    const Line& line = *lines_[static_cast<size_t>(cursor_.y)];
    if (cursor_.x > 0) colour = line.chunks[static_cast<size_t>(cursor_.x - 1)]->colour;
    else if (cursor_.y > 0 && lines_[static_cast<size_t>(cursor_.y - 1)]->Count() > 0)
        colour = lines_[static_cast<size_t>(cursor_.y - 1)]->chunks.back()->colour;
    InsertText(std::string(1, static_cast<char>(character)), colour);
    if (enableSubstitution_) ApplySubstitution();
}

bool GUIEditBox::HandleKey(int32_t key, int32_t typed, bool ctrl, bool shift)
{
    // The first matching branch wins, so the order of the tests matters. The result tells Update
    // whether the typed character is done with; false makes it go back into the queue.
    const bool editable = mode_ == kEditable;
    // Masked text is kept from Copy and Cut, which would otherwise give away what the mask hides.
    const bool copyable = (mode_ == kSelectable || editable) && maskingChar_ == 0;
    const int32_t lastRow = static_cast<int32_t>(lines_.size()) - 1;
    const int32_t visible = VisibleLineCount();
    if (ctrl && key == KEY_A) SelectAll();
    else if (ctrl && key == KEY_Z) Undo();
    else if (ctrl && key == KEY_Y) Redo();
    else if (typed == 8) {
        // Backspace acts once, through the character its key queued.
        if (editable && !HasSelection()) MoveCursorByChar(true, ctrl, true);
        // With nothing selected, the cursor has just been moved while selecting, by a word if Ctrl
        // is held, so one deletion path serves both cases.
        if (editable) DeleteSelection();
        return true;
    } else if (key == KEY_DELETE && !shift) {
        if (editable && !HasSelection()) MoveCursorByChar(false, ctrl, true);
        if (editable) DeleteSelection();
    } else if (key == KEY_LEFT || key == KEY_RIGHT) {
        MoveCursorByChar(key == KEY_LEFT, ctrl, shift);
    } else if ((key == KEY_UP || key == KEY_DOWN) && singleLine_ &&
               (historyMode_ == 2 || (historyMode_ != 0 && ctrl) || (historyMode_ == 1 && GetTextLength() > 0))) {
        // History mode 2 takes plain arrows. Mode 1 takes them when the box holds text, and
        // otherwise needs Ctrl, as other nonzero modes do.
        if (key == KEY_UP) HistoryPrevious();
        else HistoryNext();
    } else if (key == KEY_UP || key == KEY_DOWN) {
        if (key == KEY_UP && cursor_.y > 0) SetCursor(Point(cursor_.x, cursor_.y - 1), shift);
        if (key == KEY_DOWN && cursor_.y < lastRow) SetCursor(Point(cursor_.x, cursor_.y + 1), shift);
    } else if ((key == KEY_PGUP || key == KEY_PGDN) && ctrl) {
        const int32_t row = key == KEY_PGUP ? firstVisibleLine_ : firstVisibleLine_ + visible - 1;
        SetCursor(Point(cursor_.x, row), shift);
    } else if (key == KEY_PGUP || key == KEY_PGDN) {
        const int32_t step = key == KEY_PGUP ? -visible : visible;
        // Worked out before scrolling, since ScrollToLine runs the change callback and a handler
        // could move the cursor.
        const Point target(cursor_.x, cursor_.y + step);
        ScrollToLine(firstVisibleLine_ + step);
        SetCursor(target, shift);
    } else if (key == KEY_HOME) {
        SetCursor(Point(0, ctrl ? 0 : cursor_.y), shift);
    } else if (key == KEY_END) {
        const int32_t row = ctrl ? lastRow : cursor_.y;
        SetCursor(Point(lines_[static_cast<size_t>(row)]->Count(), row), shift);
    } else if ((ctrl && key == KEY_C) || (ctrl && key == KEY_INSERT)) {
        if (copyable) Copy();
    } else if ((ctrl && key == KEY_X) || (shift && key == KEY_DELETE)) {
        if (copyable) Cut();
    } else if ((ctrl && key == KEY_V) || (shift && key == KEY_INSERT)) {
        Paste();
    } else if (IsPrintable(typed) || key == KEY_RETURN) {
        const bool returnKey = !IsPrintable(typed);
        // In a selectable box typing edits nothing and passes the focus on; a view-only box drops
        // the character.
        if (editable) TypeCharacter(returnKey ? static_cast<uint8_t>(13) : static_cast<uint8_t>(typed));
        else if (mode_ == kSelectable)
            if (GUIScreen* screen = Screen()) screen->MoveFocus(false, true);
        // A Return that acted leaves a character of its frame for the next one.
        return !returnKey;
    } else {
        // No key acted: the character is of no use to the box.
        return true;
    }
    return false;
}

// --- the pointer ---

void GUIEditBox::OnComponentEvent(int32_t id, bool overDragCatcher, int32_t x, int32_t y)
{
    const GUIEditBoxPtr self(this);
    GUIScreen* screen = Screen();
    if (overDragCatcher) {
        if (!dragging_) return;
        if (id == kEventMouseMove) {
            Point p;
            TextPositionAt(static_cast<float>(x), static_cast<float>(y), p);
            // The result of TextPositionAt is ignored on purpose: the nearest position is wanted
            // even when the pointer has left the text.
            SetCursor(p, true);
            substitution_.clear();
        } else if (id == kEventLeftReleased) {
            SetDragging(false);
        }
        return;
    }
    CallCallback(id);
    // Checked after the callback, which may have taken the box apart.
    if (!root_) return;
    const bool ctrl = screen && screen->Input().ctrl;
    if (id == kEventWheelForward || id == kEventWheelBack) {
        if (vBar_) {
            vBar_->SetValue(vBar_->GetValue() + (id == kEventWheelForward ? -1 : 1));
            OnBarChange(vBar_);
        }
    } else if (id == kEventMouseMove) {
        UpdatePointer();
    } else if (id == kEventClick || id == kEventRightClick || id == kEventDoubleClick) {
        Point p;
        if ((ctrl || mode_ != kEditable) && TextPositionAt(static_cast<float>(x), static_cast<float>(y), p)) {
            const Line& line = *lines_[static_cast<size_t>(p.y)];
            // A column equal to the count lies behind the last chunk, where there is nothing to
            // look up.
            if (p.x < line.Count()) {
                const Chunk& chunk = *line.chunks[static_cast<size_t>(p.x)];
                if (chunk.kind == kLink && chunk.object && chunk.object->active)
                    Singleton<LinkManager>::Instance()->Execute(chunk.object->text, id);
            }
        }
    } else if (id == kEventLeftPressed && mode_ != kViewOnly && screen) {
        if (!focused_) screen->SetFocus(this);
        Point p;
        TextPositionAt(static_cast<float>(x), static_cast<float>(y), p);
        const ScreenInput& input = screen->Input();
        // Shift, or a button or touch already down in the previous frame, extends the selection; a
        // fresh press starts anew.
        SetCursor(p, input.shift || input.previousLeft || input.previousTouchDown);
        SetDragging(true);
    }
}

void GUIEditBox::UpdatePointer()
{
    GUIScreen* screen = Screen();
    if (!root_ || !screen) return;
    const ScreenInput& input = screen->Input();
    const int32_t x = input.touchDown ? input.touchX : input.mouseX;
    const int32_t y = input.touchDown ? input.touchY : input.mouseY;
    bool overActiveLink = false;
    if (!dragging_) {
        Point p;
        if (TextPositionAt(static_cast<float>(x), static_cast<float>(y), p)) {
            const Line& line = *lines_[static_cast<size_t>(p.y)];
            if (p.x < line.Count()) {
                const Chunk& chunk = *line.chunks[static_cast<size_t>(p.x)];
                overActiveLink = chunk.kind == kLink && chunk.object && chunk.object->active &&
                                 (input.ctrl || mode_ != kEditable);
            }
        }
    }
    if (root_->GetHint() != hint_) root_->SetHint(hint_);
    // A cursor is requested only under the pointer, so that this box does not override the choice
    // of another component.
    if (root_->HitTest(x, y) && root_->IsVisible() && root_->IsEnabled())
        screen->RequestCursor(overActiveLink ? 1 : root_->GetCursor());
}
