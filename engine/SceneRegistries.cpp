// The repository's life and the registries the theme fills: panel skins and
// node compounds. Kept apart from the resources because compounds build their
// states through the repository's node reader.
#include "core/Log.h"
#include "engine/NodeCompound.h"
#include "engine/SceneNode.h"
#include "engine/SceneRepository.h"

SceneRepository::SceneRepository() { LOG_INFO << "SceneRepository::SceneRepository"; }

SceneRepository::~SceneRepository()
{
    templates_.clear();
    panels_.clear();
    compounds_.clear();
    documents_.clear();
    LOG_INFO << "SceneRepository::~SceneRepository";
}

IntrusivePtr<PanelSkin> SceneRepository::GetPanel(const std::string& name) const
{
    auto found = panels_.find(name);
    return found == panels_.end() ? IntrusivePtr<PanelSkin>() : found->second;
}

IntrusivePtr<NodeCompound> SceneRepository::GetCompound(const std::string& name) const
{
    auto found = compounds_.find(name);
    return found == compounds_.end() ? IntrusivePtr<NodeCompound>() : found->second;
}

void SceneRepository::AddCompound(const std::string& name, const IntrusivePtr<NodeCompound>& compound)
{
    compounds_[name] = compound;
}

void SceneRepository::ClearCompounds() { compounds_.clear(); }
