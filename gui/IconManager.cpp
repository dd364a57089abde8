#include "gui/IconManager.h"

#include "core/Log.h"
#include "core/TextUtils.h"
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
        if (icon->IsValid()) icons_[platform::CharLower(icon->GetName())] = icon;
    }
    LOG_INFO << "Loaded icons: " << file << ". Total: " << static_cast<int32_t>(icons_.size());
    return true;
}

void IconManager::SplitId(const std::string& id, std::string& name, std::string& parameter)
{
    const size_t bar = id.find('|');
    name = id.substr(0, bar);
    parameter = bar == std::string::npos ? std::string() : id.substr(bar + 1);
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
    std::string name, parameter;
    SplitId(id, name, parameter);
    IntrusivePtr<Icon> icon = GetIcon(name);
    if (!icon) {
        LOG_WARNING << "Invalid Icon ID:" << id;
        return IntrusivePtr<SceneNode>();
    }
    IntrusivePtr<SceneNode> node = icon->CreateNode(colour, shadowType, shadowColour, enabled);
    if (node && !parameter.empty()) {
        Mesh mesh = node->GetMesh();
        mesh.boundWidth = StrToFloat(parameter);
        node->SetMesh(mesh);
    }
    return node;
}
