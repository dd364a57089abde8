#include "gui/Icon.h"

#include "core/Log.h"
#include "core/TextUtils.h"

void Icon::Load(const XMLElement& element)
{
    if (element.GetChildren().empty()) {
        LOG_WARNING << "<icon> group is empty";
        return;
    }
    node_ = IntrusivePtr<XMLElement>();
    SetName(element.GetAttribute("name"));
    const std::string fixed = element.GetAttribute("fixedcolor");
    if (!fixed.empty()) fixedColour_ = StrToBool(fixed);
    for (const XMLElement::Child& child : element.GetChildren()) {
        if (child.first == "name") SetName(child.second->GetText());
        else if (child.first == "fixedcolor") fixedColour_ = StrToBool(child.second->GetText());
        else if (child.first == "node") node_ = child.second;
        else if (child.first == "nodedisabled") disabledNode_ = child.second;
    }
    if (!node_) LOG_WARNING << "Icon \"" << GetName() << "\" is empty";
}

void Icon::SetBounds(float minX, float minY, float maxX, float maxY)
{
    minX_ = minX;
    minY_ = minY;
    maxX_ = maxX;
    maxY_ = maxY;
}
