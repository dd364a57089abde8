/*
 * Keeps the state elements of a compound and turns them into nodes on request. CreateStateNode
 * finds the state, raises the size to the minimum and looks for a variant already built; failing
 * that, Build loads one while the global screen size is replaced by the requested size. The result
 * is stored under its size, state name and colour, and callers receive clones of it.
 */
#include "engine/NodeCompound.h"

#include <algorithm>

#include "core/Log.h"
#include "core/TextUtils.h"
#include "engine/SceneGraph.h"
#include "engine/SceneNode.h"
#include "engine/SceneRepository.h"

namespace {

// The screen size stands for the compound's size while a state is built, so
// that its "%" sizes and "hrel"/"vrel" positions are taken against it.
class ScreenSizeOverride {
public:
    // Overrides nest: a compound loaded inside another sees its own size, and the outer size
    // returns when the inner object goes out of scope.
    ScreenSizeOverride(float w, float h) : savedWidth_(ScreenWidth), savedHeight_(ScreenHeight)
    {
        ScreenWidth = w;
        ScreenHeight = h;
    }
    ~ScreenSizeOverride()
    {
        ScreenWidth = savedWidth_;
        ScreenHeight = savedHeight_;
    }
    // A copy would write the saved size back a second time, at the wrong moment.
    ScreenSizeOverride(const ScreenSizeOverride&) = delete;
    ScreenSizeOverride& operator=(const ScreenSizeOverride&) = delete;

private:
    float savedWidth_;
    float savedHeight_;
};

}  // namespace

NodeCompound::NodeCompound(const XMLElement& element) : Named(element.GetAttribute("name"))
{
    minWidth_ = StrToFloat(element.GetAttribute("min_width"));
    minHeight_ = StrToFloat(element.GetAttribute("min_height"));
    // Of two states with the same name, the later one replaces the earlier.
    for (const auto& child : element.GetChildren())
        if (child.first == "state") states_[child.second->GetAttribute("name")] = child.second;
}

IntrusivePtr<XMLElement> NodeCompound::FindState(const std::string& stateName) const
{
    if (stateName.empty()) return states_.empty() ? IntrusivePtr<XMLElement>() : states_.begin()->second;
    auto found = states_.find(stateName);
    return found == states_.end() ? IntrusivePtr<XMLElement>() : found->second;
}

IntrusivePtr<SceneNode> NodeCompound::CreateStateNode(float width, float height, const std::string& stateName,
                                                      uint32_t color)
{
    IntrusivePtr<XMLElement> state = FindState(stateName);
    if (!state) return IntrusivePtr<SceneNode>();
    const float w = std::max(minWidth_, width);
    const float h = std::max(minHeight_, height);
    // Sizes that give the same integers share one variant, built at the size first asked for. With
    // a minimum width of 50, requests for 20 and 50 both use 50.
    const Key key{ClampToInt32(w), ClampToInt32(h), stateName, color};
    auto cached = built_.find(key);
    IntrusivePtr<SceneNode> built = cached == built_.end() ? IntrusivePtr<SceneNode>() : cached->second;
    if (!built) {
        // The check goes by element and not by key, so a state that includes itself at another
        // size is caught too.
        if (building_.count(state.get())) {
            LOG_ERROR << "NodeCompound::CreateStateNode" << ": compound " << GetName() << ", state "
                      << state->GetAttribute("name") << " includes itself";
            return IntrusivePtr<SceneNode>();
        }
        built = Build(*state, w, h, color);
        // A failed build is not stored, so the next request tries again.
        if (!built) return built;
        built_[key] = built;
    }
    return IntrusivePtrCast<SceneNode>(built->Clone(false));
}

IntrusivePtr<SceneNode> NodeCompound::Build(const XMLElement& state, float width, float height, uint32_t color)
{
    building_.insert(&state);
    IntrusivePtr<SceneNode> node;
    {
        ScreenSizeOverride size(width, height);
        node = Singleton<SceneRepository>::Instance()->LoadNode(state, IntrusivePtr<SceneNode>(new SceneNode),
                                                                std::string());
    }
    building_.erase(&state);
    // The tint is part of the stored variant, which is why the key includes the colour.
    if (node) node->SetColor(color);
    return node;
}
