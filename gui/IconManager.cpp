/*
 * Fills one map of icons from XML files and answers lookups by id. LoadIcons may run several
 * times, each call adding to the same map under lower-cased names. An id passes through SplitId,
 * then GetIcon looks up its name part, and CreateIconNode builds a node from the icon found and
 * applies the width that GetIdWidth reads from the rest.
 */
#include "gui/IconManager.h"

#include <cmath>
#include <cstdlib>

#include "core/Log.h"
#include "engine/SceneNode.h"
#include "gui/ResourceFiles.h"
#include "platform/CharCase.h"

IconManager::IconManager() { LOG_INFO << "IconManager::IconManager"; }

IconManager::~IconManager() { LOG_INFO << "IconManager::~IconManager"; }

bool IconManager::LoadIcons(const std::string& file)
{
    IntrusivePtr<XMLElement> document = GetResourceXML(file);
    if (!document) {
        LOG_ERROR << "Unable to load icons from file: " << file;
        return false;
    }
    const XMLElement& root = *document->GetChildren().front().second;
    for (const XMLElement::Child& child : root.GetChildren()) {
        if (child.first != "icon") continue;
        IntrusivePtr<Icon> icon(new Icon);
        icon->Load(*child.second);
        // An icon that fails its own validity check is dropped without failing the whole file, so
        // a true result doesn't promise that every entry was added.
        if (icon->IsValid()) icons_[platform::CharLower(icon->GetName())] = icon;
    }
    LOG_INFO << "Loaded icons: " << file << ". Total: " << static_cast<int32_t>(icons_.size());
    return true;
}

void IconManager::SplitId(const std::string& id, std::string& name, std::string& parameter)
{
    // Without a bar, find gives npos and substr takes the whole id as the name. Only the first bar
    // splits: "coin|24|x" gives "coin" and "24|x".
    const size_t bar = id.find('|');
    name = id.substr(0, bar);
    parameter = bar == std::string::npos ? std::string() : id.substr(bar + 1);
}

bool IconManager::GetIdWidth(const std::string& id, float& width)
{
    std::string name, parameter;
    SplitId(id, name, parameter);
    // width is written only on success, so a caller's value survives every false return.
    if (parameter.empty()) return false;
    // Read as a double, so that a width beyond the float range is seen before
    // it becomes one; text that is no number reads as 0, as before.
    const double value = std::atof(parameter.c_str());
    if (!std::isfinite(value) || std::fabs(value) > kMaxIdWidth) return false;
    width = static_cast<float>(value);
    return true;
}

IntrusivePtr<Icon> IconManager::GetIcon(const std::string& id) const
{
    std::string name, parameter;
    SplitId(id, name, parameter);
    if (name.empty()) return IntrusivePtr<Icon>();
    const auto found = icons_.find(platform::CharLower(name));
    return found == icons_.end() ? IntrusivePtr<Icon>() : found->second;
}

IntrusivePtr<SceneNode> IconManager::CreateIconNode(const std::string& id, uint32_t colour, int32_t shadowType,
                                                    uint32_t shadowColour, bool enabled) const
{
    IntrusivePtr<Icon> icon = GetIcon(id);
    if (!icon) {
        LOG_WARNING << "Invalid Icon ID:" << id;
        return IntrusivePtr<SceneNode>();
    }
    IntrusivePtr<SceneNode> node = icon->CreateNode(colour, shadowType, shadowColour, enabled);
    float width = 0;
    // The node keeps its own bounds unless the id carries a usable width.
    if (node && GetIdWidth(id, width)) {
        Mesh mesh = node->GetMesh();
        mesh.boundWidth = width;
        node->SetMesh(mesh);
    }
    return node;
}
