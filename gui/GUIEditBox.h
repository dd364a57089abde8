#pragma once
// The toolkit's text box: a single-line input field, a multi-line editor or a
// read-only rich text view. The text is lines of chunks (a character, an icon
// or a link each) in code page 1251, edited through insertions and deletions
// that are recorded for undo.
//
// Its parts: the chunks and lines (EditBoxLines.cpp), the text model with
// parsing, editing, undo, history, substitutions and the clipboard
// (EditBoxText.cpp), how much of an insertion the length limit lets in
// (EditBoxLimit.cpp), the screen element, components, size, mode and focus
// (EditBoxElement.cpp), layout, caret, selection and scrolling
// (EditBoxLayout.cpp), the per-frame keys and the pointer (EditBoxInput.cpp).
//
// Index of this file: the process-wide tables; the class: chunks, lines, undo
// records; the text model; the widget; the fields.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/XMLElement.h"
#include "core/sigslot.h"
#include "engine/SceneNode.h"
#include "engine/Vector.h"
#include "gui/Font.h"
#include "gui/FrameStyle.h"
#include "gui/GUIBaseObject.h"
#include "gui/GUIScrollBar.h"
#include "gui/TextObject.h"

class GUIEditBox;
class GUIScreen;
using GUIEditBoxPtr = IntrusivePtr<GUIEditBox>;
// A user callback of the box: one per GUI event id.
using GUIEditBoxCallback = void (*)(const GUIEditBoxPtr& box);

// Texts recalled with Up and Down in single-line boxes, shared by every box.
struct EditBoxInputHistory {
    int32_t index = 0;
    std::vector<std::string> entries;
};
EditBoxInputHistory& GetEditBoxInputHistory();

// Typed suffixes and what replaces them, shared by every box.
using EditBoxSubstitutions = std::map<std::string, std::string>;
EditBoxSubstitutions& GetEditBoxSubstitutions();

class GUIEditBox : public GUIBaseObject, public GUIFocusable, public sigslot::has_slots {
public:
    static constexpr int32_t kObjectType = kObjectEditBox;
    enum ChunkKind : int32_t { kCharacter = 0, kIcon = 1, kLink = 2 };
    enum UndoKind : int32_t { kInserted = 1, kDeleted = 2, kMadeSpecial = 3 };
    enum Mode : int32_t { kViewOnly = 0, kSelectable = 1, kEditable = 2 };
    // Lines stop at this many pixels of blank line-height room at the box's edge.
    static constexpr float kCaretMargin = 6.0f;

    // --- chunks, lines and undo records ---
    class Chunk : public Counted {
    public:
        ~Chunk() override = default;
        void Update(const IntrusivePtr<Font>& font);
        std::string GetText(bool withMarkup) const;
        float Width() const { return right - left; }
        float Height() const { return bottom - top; }

        GUIEditBox* owner = nullptr;
        uint32_t colour = 0xFFFFFFFFu;
        int32_t kind = kCharacter;
        uint8_t character = 0;
        float left = 0, top = 0, right = 0, bottom = 0;
        int32_t penX = 0;
        IntrusivePtr<TextObject> object;
    };
    using ChunkPtr = IntrusivePtr<Chunk>;

    class Line : public Counted {
    public:
        explicit Line(GUIEditBox* owner_) : owner(owner_) {}
        ~Line() override = default;
        void GetText(std::string& out, int32_t from, int32_t to, bool withMarkup) const;
        void Relayout(bool updateChunks);
        float XAt(int32_t column) const;
        int32_t ChunkIndexAtX(float x) const;
        int32_t FindWordBoundary(int32_t column, bool left) const;
        void InsertChunk(const ChunkPtr& chunk, int32_t column);
        void InsertLine(const Line& other, int32_t column);
        void EraseRange(int32_t from, int32_t to);
        void SetColor(int32_t from, int32_t to, uint32_t colour);
        // The font override and the language's slot it was taken from.
        void SetFont(const IntrusivePtr<Font>& font, int32_t slot);
        // The other line's font override, slot and alignment.
        void TakeLook(const Line& other);
        void SetAlign(int32_t align);
        void RefreshLinks(int32_t linkId);
        // The font override, else the box's.
        IntrusivePtr<Font> GetFont() const;
        // A clone of the cached node, built first when the line changed.
        SceneNodePtr BuildNode();
        int32_t Count() const { return static_cast<int32_t>(chunks.size()); }

        std::vector<ChunkPtr> chunks;
        float width = 0;
        int32_t textLength = 0;
        float height = 0;
        GUIEditBox* owner = nullptr;
        IntrusivePtr<Font> font;
        int32_t fontSlot = 0;
        int32_t alignment = 1;
        SceneNodePtr cachedNode;

    private:
        int32_t Clamp(int32_t column) const;
    };
    using LinePtr = IntrusivePtr<Line>;

    struct UndoRecord {
        Point from;
        Point to;
        int32_t kind = 0;
        std::string text;
        // What a replay puts back as it was, untouched by the length limit or
        // a parse: the text between from and to as one line per row, each
        // with its chunks and that row's look (kind 3: the code's characters);
        // the look of row from.y without that text; the chunk made (kind 3).
        std::vector<LinePtr> lines;
        LinePtr without;
        ChunkPtr made;
    };

    // Built from a component's "editbox" element; it registers itself.
    GUIEditBox(GUIComponent* parent, const XMLElement& element);
    // An empty box of the size under the parent (mode 2, multi-line when asked).
    GUIEditBox(GUIComponent* parent, const std::string& name, float width, float height, bool multiLine);
    ~GUIEditBox() override;

    // --- the text model ---
    void SetText(const std::string& text);
    void GetText(std::string& out, bool selectionOnly, bool withMarkup) const;
    std::string GetText() const;
    void InsertText(const std::string& text, uint32_t colour);
    void DeleteSelection();
    void SetCursor(Point p, bool extend);
    void SelectRange(Point from, Point to);
    void SelectAll() override;
    bool HasSelection() const { return anchor_ != selectionEnd_; }
    void GetSelection(Point& start, Point& end) const;
    void MoveCursorByChar(bool left, bool byWord, bool extend);
    void Clear();
    int32_t GetTextLength() const;
    void SetMaxTextLength(int32_t n) { maxTextLength_ = n; }
    void SetMaskingChar(uint8_t character);
    void SetFont(int32_t slot);
    void Undo();
    void Redo();
    void PushUndo(const UndoRecord& record);
    void ResetUndo();
    bool Copy();
    void Cut();
    void Paste();
    void ConvertMarkup(int32_t row);
    // Only the codes lying within columns [first, last) of the row.
    void ConvertMarkup(int32_t row, int32_t first, int32_t last);
    // Only the codes lying within the text between the two positions.
    void ConvertMarkupIn(Point from, Point to);
    bool MakeSpecialChunk(int32_t row, int32_t from, int32_t end);
    void ExpandSpecialChunk(int32_t row, int32_t column);
    void BeginUpdate() { ++updateCounter_; }
    void EndUpdate();
    void HistoryPrevious();
    void HistoryNext();

    void SetCharset(const std::string& charset) { charset_ = charset; }
    void SetFormatEnabled(bool on) { enableFormat_ = on; }
    void SetIconsEnabled(bool on) { enableIcons_ = on; }
    void SetLinksEnabled(bool on) { enableLinks_ = on; }
    void SetSubstitutionEnabled(bool on) { enableSubstitution_ = on; }
    void SetTextColor(uint32_t colour) { textColour_ = colour; }
    void SetSingleLine(bool on) { singleLine_ = on; }

    Point GetCursor() const { return cursor_; }
    Point GetAnchor() const { return anchor_; }
    const std::vector<LinePtr>& GetLines() const { return lines_; }
    const std::vector<UndoRecord>& GetUndoList() const { return undoList_; }
    int32_t GetUndoIndex() const { return undoIndex_; }
    uint32_t GetTextColor() const { return textColour_; }
    uint32_t GetShadowColor() const { return shadowColour_; }
    bool IsFormatEnabled() const { return enableFormat_; }
    bool IsSingleLine() const { return singleLine_; }
    uint8_t GetMaskingChar() const { return maskingChar_; }
    float GetMaskingWidth() const { return maskingWidth_; }
    const IntrusivePtr<Font>& GetFont() const { return font_; }
    int32_t GetFontSlot() const { return fontSlot_; }
    float GetLineHeightFactor() const { return lineHeightFactor_; }
    const std::string& GetSubstitutionBuffer() const { return substitution_; }
    float GetTextWidth() const { return textWidth_; }

    // --- the widget ---
    int32_t GetType() const override { return kObjectType; }
    void SetDragging(bool dragging) override;
    bool IsDragging() const override { return dragging_; }
    void Detach() override;
    void Update() override;

    void Init(GUIComponent* parent);
    void SetMode(int32_t mode);
    int32_t GetEditingMode() const override { return mode_; }
    void SetSize(float width, float height);
    bool IsFocused() const override { return focused_; }
    void SetFocused(bool focused) override;
    bool IsEditable() const override;
    bool IsVisible() const;
    void SetEnabled(bool enabled);
    void SetVisible(bool visible);
    void ScrollToLine(int32_t n);
    void SetHorizontalScroll(float x);
    bool TextPositionAt(float x, float y, Point& out) const;
    void SetEventCallback(int32_t id, GUIEditBoxCallback callback);
    // An event of the root, or of the drag catcher while a drag runs.
    void OnComponentEvent(int32_t id, bool overDragCatcher, int32_t x, int32_t y);
    void SetInputHistoryMode(int32_t mode) { historyMode_ = mode; }
    int32_t GetInputHistoryMode() const { return historyMode_; }
    // While the application is inactive the input pass does not run: the
    // screen hides the caret through this.
    void HideCaret()
    {
        if (caretNode_) caretNode_->SetAlpha(0);
    }

    float GetWidth() const { return width_; }
    float GetHeight() const { return height_; }
    int32_t GetFirstVisibleLine() const { return firstVisibleLine_; }
    int32_t GetMaxFirstLine() const { return maxFirstLine_; }
    float GetHorizontalScroll() const { return horizontalScroll_; }
    int32_t VisibleLineCount() const;
    const SceneNodePtr& GetCaretNode() const { return caretNode_; }
    const SceneNodePtr& GetSelectionNode() const { return selectionNode_; }
    const GUIComponentPtr& GetLineRoot() const { return lineRoot_; }
    void SetHorizontalScrollBar(bool wanted);
    void SetVerticalScrollBar(bool wanted);
    const GUIScrollBarPtr& GetVerticalBar() const { return vBar_; }
    const GUIScrollBarPtr& GetHorizontalBar() const { return hBar_; }

private:
    friend class Line;
    friend class Chunk;

    void ReadElement(const XMLElement& element);
    void ResetState();
    void BuildComponents();
    void ParseText(const std::string& text, std::vector<LinePtr>& out) const;
    // The lines that take the row's place when the parsed lines go in at the column.
    std::vector<LinePtr> Spliced(const Line& current, int32_t column, const std::vector<LinePtr>& parsed);
    // Puts the spliced lines in the row's place; the position after the new text.
    Point PutSpliced(int32_t row, int32_t column, const std::vector<LinePtr>& parsed,
                     const std::vector<LinePtr>& spliced);
    // How much of the text goes in at the cursor within the length limit: all
    // of it when it fits, else the longest start that fits, cut outside codes
    // (EditBoxLimit.cpp says when it may fall short of that); parsed holds the
    // lines of what goes in.
    size_t CutToLimit(const std::string& text, uint32_t colour, std::vector<LinePtr>& parsed);
    // The length once the selection is deleted (before the codes the join
    // makes become icons or links).
    int32_t LengthWithoutSelection() const;
    void ParseColoured(const std::string& text, uint32_t colour, std::vector<LinePtr>& out) const;
    // A record's text put back at its start, and taken out again.
    void PutBack(const UndoRecord& record);
    void TakeOut(const UndoRecord& record);
    void UnmakeSpecial(const UndoRecord& record);
    void RemakeSpecial(const UndoRecord& record);
    void RecomputeWidths();
    void RebuildLayout();
    void RebuildCaret();
    void RebuildSelection();
    void RebuildPanel();
    void UpdateScrollBars();
    void KeepCursorInView();
    void UpdatePointer();
    void CallCallback(int32_t id);
    void LoadHistoryEntry(const std::string& text);
    void UpdateSubstitutionBuffer(int32_t typed, int32_t key, bool ctrl, bool alt);
    void ApplySubstitution();
    // The frame's one action; false when the typed character was left unused.
    bool HandleKey(int32_t key, int32_t typed, bool ctrl, bool shift);
    void TypeCharacter(uint8_t character);
    GUIScreen* Screen() const;
    float LinesHeight(int32_t from, int32_t to) const;
    // Where the line starts from the box's left edge, by its alignment.
    float LineLeft(const Line& line) const;
    int32_t LineAt(const Point& p) const;
    void OnLinkChanged(int32_t linkId);
    // An untextured quad of one colour, its anchor given in its own size.
    static SceneNodePtr PlainRectangle(float width, float height, uint32_t colour, float anchorX, float anchorY);
    GUIScrollBarPtr CreateBar(bool vertical);
    static void OnBarChange(const GUIScrollBarPtr& bar);
    bool IsCaretPhaseVisible() const;

    // --- fields ---
    GUIComponentPtr clipRoot_, lineRoot_, background_, layer_;
    std::string charset_;
    bool enableFormat_ = false, enableIcons_ = false, enableLinks_ = false, enableSubstitution_ = false;
    SceneNodePtr caretNode_;
    int64_t caretBlinkStart_ = 0;
    bool singleLine_ = true;
    int32_t maxTextLength_ = 0;
    uint8_t maskingChar_ = 0;
    float maskingWidth_ = 0;
    uint32_t shadowColour_ = 0;
    SceneNodePtr selectionNode_;
    Point cursor_;
    int32_t historyMode_ = 2;
    int32_t updateCounter_ = 0;
    bool hBarWanted_ = true, vBarWanted_ = true;
    int32_t mode_ = kEditable;
    int32_t fontSlot_ = 0;
    IntrusivePtr<Font> font_;
    Point anchor_, selectionEnd_;
    uint32_t bgColour_ = 0x55004488u, textColour_ = 0xFFFFFFFFu, selectionColour_ = 0x990000FFu;
    uint32_t caretColour_ = 0xFFFFFFFFu, caretColour2_ = 0xFF000000u;
    float width_ = 0, height_ = 0;
    float lineHeightFactor_ = 1.3f;
    int32_t firstVisibleLine_ = 0;
    float horizontalScroll_ = 0;
    GUIEditBoxCallback callbacks_[kGUIEventCount] = {};
    bool focused_ = false, dragging_ = false;
    FrameStyle frameStyle_;
    SceneNodePtr panelNode_;
    int64_t lastLinkRefresh_ = 0;
    std::set<int32_t> changedLinks_;
    int64_t lastFocusCheck_ = 0;
    std::string substitution_;
    float textWidth_ = 0;
    int32_t maxFirstLine_ = 0;
    bool lastCtrl_ = false;
    bool reparse_ = true, parseMarkup_ = true;
    std::vector<LinePtr> lines_;
    std::vector<UndoRecord> undoList_;
    int32_t undoIndex_ = -1;
    bool recording_ = true;
    GUIScrollBarPtr vBar_, hBar_;
    float lastFactorV_ = -1, lastFactorH_ = -1;
};
