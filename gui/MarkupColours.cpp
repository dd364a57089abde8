/*
 * Forwards colour lookups to the shared ColorManager and reads the screen width afresh at each
 * call.
 */
#include "gui/MarkupColours.h"

#include "core/Singleton.h"
#include "engine/ColorManager.h"
#include "engine/SceneGraph.h"

uint32_t ResolveMarkupColour(const std::string& text, uint32_t defaultColour)
{
    return Singleton<ColorManager>::Instance()->GetColor(text, defaultColour);
}

float GetMarkupScreenWidth() { return ScreenWidth; }
