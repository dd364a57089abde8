#pragma once
// A screen whose content is a tree of components loaded from a screen file:
// it owns the root component, the widgets registered on it, its hit areas, the
// per-frame input state and the keyboard focus among its edit boxes.
//
// Its parts: loading, the tree and closing (GUIScreen.cpp), the per-frame
// input pass with the cursor and the hint (GUIScreenInput.cpp).
#include <cstdint>
#include <string>
#include <vector>

#include "core/sigslot.h"
#include "engine/Vector.h"
#include "gui/ComponentScreen.h"
#include "gui/GUIBaseObject.h"
#include "gui/GUIComponent.h"
#include "gui/Screen.h"

class GUIScreen;
using GUIScreenPtr = IntrusivePtr<GUIScreen>;
using GUIScreenCallback = void (*)(const GUIScreenPtr& screen);

class GUIScreen : public Screen, public ComponentScreen, public sigslot::has_slots {
public:
    struct HitArea {
        int32_t kind = 0;
        Vector2 leftTop;
        Vector2 rightBottom;
    };

    GUIScreen();
    ~GUIScreen() override;

    bool Start(const std::string& file);
    void Update() override;
    bool IsGUIScreen() const override { return true; }
    void ProcessInput() override;
    void OnActivate() override;

    GUIComponentPtr GetComponent(const std::string& name) const;
    GUIBaseObjectPtr GetObject(const std::string& name, const GUIComponent* within = nullptr) const;
    // The widget as the class asked for; null when its kind is another.
    template <class Widget>
    IntrusivePtr<Widget> GetObjectAs(const std::string& name, const GUIComponent* within = nullptr) const
    {
        GUIBaseObjectPtr object = GetObject(name, within);
        if (!object || object->GetType() != Widget::kObjectType) return IntrusivePtr<Widget>();
        return IntrusivePtrCast<Widget>(object);
    }
    // Plays the destroy visuals; once the root's node has died the screen leaves
    // the manager and then calls the callback.
    void Close(GUIScreenCallback callback);
    bool IsAnyDragging() const override;
    void AddHitArea(const HitArea& area) { hitAreas_.push_back(area); }
    bool IsInHitArea(const Vector2& point) const;
    void RequestCursor(int32_t id) { input_.pendingCursor = id; }
    // Keyboard focus among the screen's edit boxes (registered widgets that are
    // GUIFocusable and whose root component hangs under a parent).
    void SetFocus(GUIBaseObject* editBox);
    void MoveFocus(bool selectText, bool forward);
    GUIBaseObjectPtr GetFocusedEditBox() const;

    const GUIComponentPtr& GetRoot() const { return root_; }
    const std::vector<GUIBaseObjectPtr>& GetObjects() const { return objects_; }
    bool IsLoaded() const { return loaded_; }
    const std::string& GetFile() const { return file_; }
    int32_t GetSavedCursor() const { return savedCursor_; }

    // The component side of the screen.
    int32_t GetScreenLayer() const override { return GetLayer(); }
    bool IsCJK() const override { return cjk_; }
    // Handler strings of the components have no effect in this system.
    void ExecuteScript(const std::string&) override {}
    void CreateWidget(const std::string& kind, GUIComponent& parent, const XMLElement& element) override;
    void RegisterObject(const GUIBaseObjectPtr& widget) override;
    void UnregisterObject(GUIBaseObject* widget) override;
    void DetachObjectsOf(GUIComponent* component) override;

private:
    void ReadHitArea(const XMLElement& element);
    std::vector<GUIBaseObject*> AttachedEditBoxes() const;
    void SampleInput();
    void DebugKeys();
    void ChooseCursor(std::vector<GUIComponent*>& under, bool& collected);
    void ChooseHint(std::vector<GUIComponent*>& under, bool collected);
    void CollectUnderPointer(std::vector<GUIComponent*>& out, bool touchTooWhenUpNow) const;

    bool cjk_ = false;
    std::vector<HitArea> hitAreas_;
    std::vector<GUIBaseObjectPtr> objects_;
    bool loaded_ = false;
    bool firstUpdateDone_ = false;
    std::string file_;
    int64_t lastUpdate_ = 0;
    int64_t lastInput_ = 0;
    int32_t savedCursor_ = 0;
    GUIComponentPtr root_;
    GUIScreenCallback closeCallback_ = nullptr;
};
