/*
 * Fills a widget's background style from an XML element, looking the skin up in the scene
 * repository and the colours in the colour manager.
 */
#include "gui/FrameStyle.h"

#include "core/Singleton.h"
#include "engine/ColorManager.h"
#include "engine/SceneGraph.h"
#include "engine/SceneRepository.h"
#include "engine/SizeValue.h"

void ReadFrameStyle(FrameStyle& style, const XMLElement& element)
{
    IntrusivePtr<PanelSkin> skin = Singleton<SceneRepository>::Instance()->GetPanel(element.GetAttribute("name"));
    // A skin that is not a GUIPanel gives a null panel here.
    style.panel = IntrusivePtr<GUIPanel>(dynamic_cast<GUIPanel*>(skin.get()));
    style.extraWidth = ParseSizeValue(element.GetAttribute("width"), ScreenWidth);
    style.extraHeight = ParseSizeValue(element.GetAttribute("height"), ScreenHeight);
    ColorManager& colours = *Singleton<ColorManager>::Instance();
    // An absent attribute leaves the style's colour as it was.
    if (element.HasAttribute("bgcolor")) style.bgColor = colours.GetColor(element.GetAttribute("bgcolor"), 0xFFFFFFFFu);
    if (element.HasAttribute("framecolor"))
        style.frameColor = colours.GetColor(element.GetAttribute("framecolor"), 0xFFFFFFFFu);
    for (const XMLElement::Child& child : element.GetChildren()) {
        if (child.first != "hidepart") continue;
        const int32_t part = GUIPanel::PartIndex(child.second->GetText());
        // Names with a negative index are skipped, and the set absorbs repeats.
        if (part >= 0) style.hiddenParts.insert(part);
    }
}
