/*
 * Turns a theme's scroll-bar element into a style object that bars share when they are built. The
 * constructor reads the child elements in document order and then decides whether the required
 * parts were found. ReadScrollbarStyle wraps it for the style manager and passes on just the
 * usable styles.
 */
#include "gui/GUIScrollbarStyle.h"

#include "core/Log.h"
#include "core/Singleton.h"
#include "core/TextUtils.h"
#include "engine/SceneRepository.h"

namespace {

SceneNodePtr ReadNode(const XMLElement& element)
{
    return Singleton<SceneRepository>::Instance()->LoadNode(element, SceneNodePtr(), std::string());
}

// Without the attribute the field keeps its default of 0.
void ReadFillType(const XMLElement& element, int32_t& fillType)
{
    if (!element.GetAttribute("filltype").empty()) fillType = StrToInt(element.GetAttribute("filltype"));
}

}  // namespace

GUIScrollbarStyle::GUIScrollbarStyle(const XMLElement& element) : GUISomeStyle(element.GetAttribute("name"))
{
    arrowHeight = StrToFloat(element.GetAttribute("arrowheight"));
    arrowWidth = StrToFloat(element.GetAttribute("arrowwidth"));
    bool hasCursor = false, hasHighlightedCursor = false;
    for (const XMLElement::Child& child : element.GetChildren()) {
        const XMLElement& item = *child.second;
        if (child.first == "background") {
            background = ReadNode(item);
            ReadFillType(item, backgroundFillType);
        } else if (child.first == "indicator") {
            indicator = ReadNode(item);
            ReadFillType(item, indicatorFillType);
        } else if (child.first == "arrow") {
            arrow = ReadNode(item);
        } else if (child.first == "arrow_highlighted") {
            arrowHighlighted = ReadNode(item);
        } else if (child.first == "cursor") {
            // Read's result is remembered, as the cursor parts are held by value and have no null
            // to test later.
            hasCursor = cursor.Read(item);
        } else if (child.first == "cursor_highlighted") {
            hasHighlightedCursor = cursorHighlighted.Read(item);
        } else if (child.first == "sound") {
            clickSound = item.GetAttribute("btn_click");
            mouseInSound = item.GetAttribute("btn_mousein");
        }
    }
    // Background and indicator are optional, since GUIScrollBar tests them for null. It uses the
    // arrows without a test, so a style lacking them must not get through.
    valid_ = arrow && arrowHighlighted && hasCursor && hasHighlightedCursor;
}

IntrusivePtr<GUISomeStyle> ReadScrollbarStyle(const XMLElement& element)
{
    IntrusivePtr<GUIScrollbarStyle> style(new GUIScrollbarStyle(element));
    // The null returned below keeps the style out of the manager's list, so a later lookup by its
    // name fails.
    if (style->IsValid()) return IntrusivePtr<GUISomeStyle>(style);
    LOG_WARNING << "GUIScrollbarStyle: " << style->GetName() << ": arrows and cursor parts are required";
    return IntrusivePtr<GUISomeStyle>();
}
