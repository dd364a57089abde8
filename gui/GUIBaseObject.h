#pragma once
// The base of the widgets: a named object that builds its own sub-tree of
// components under the component that declares it, registers itself with that
// component's screen and reports its kind.
#include <cstdint>
#include <string>

#include "core/Counted.h"
#include "gui/GUIComponent.h"

// The kinds GetType reports; they differ from the component types.
enum GUIObjectType : int32_t {
    kObjectEditBox = 3,
    kObjectGrid = 4,
    kObjectList = 5,
    kObjectScrollBar = 6,
    kObjectProgressBar = 7,
    kObjectScrollArea = 8,
    kObjectTab = 9,
};

class GUIBaseObject : public Counted, public Named {
public:
    explicit GUIBaseObject(GUIComponent* parent = nullptr) : parent_(parent) {}
    ~GUIBaseObject() override = default;

    virtual void SetDragging(bool) {}
    virtual bool IsDragging() const { return false; }
    virtual void SetHint(const std::string& hint) { hint_ = hint; }
    virtual std::string GetHint() const { return hint_; }
    virtual int32_t GetType() const = 0;
    virtual void SetTag(int64_t tag) { tag_ = tag; }
    virtual int64_t GetTag() const { return tag_; }
    // Leaves its screen's widget list and takes its sub-tree off its parent.
    virtual void Detach();
    // Per-frame work after the screen's component input pass.
    virtual void Update() {}

    void SetVisible(bool visible);
    void SetPosition(const Vector3& position);
    GUIComponent* GetParentComponent() const { return parent_; }
    const GUIComponentPtr& GetRootComponent() const { return root_; }
    void* GetOwner() const { return owner_; }

protected:
    GUIComponent* parent_ = nullptr;
    void* owner_ = nullptr;
    int64_t tag_ = 0;
    GUIComponentPtr root_;
    std::string hint_;
};

using GUIBaseObjectPtr = IntrusivePtr<GUIBaseObject>;

// What keyboard focus needs of an edit box; the edit box widget implements it.
class GUIFocusable {
public:
    virtual ~GUIFocusable() = default;
    virtual bool IsFocused() const = 0;
    virtual void SetFocused(bool focused) = 0;
    // Editing mode not 0, visible and enabled.
    virtual bool IsEditable() const = 0;
    virtual int32_t GetEditingMode() const = 0;
    virtual void SelectAll() = 0;
};
