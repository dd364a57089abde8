#pragma once
// A theme's named set of node descriptions (states), built on demand for a
// size and colour. Each variant is built once and handed out as copies.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <tuple>

#include "core/Counted.h"
#include "core/XMLElement.h"

class SceneNode;

class NodeCompound : public Counted, public Named {
public:
    // A theme's "nodecompound" element: its name, minimum size and "state" children.
    explicit NodeCompound(const XMLElement& element);

    // The empty name gives the first state by name.
    IntrusivePtr<XMLElement> FindState(const std::string& stateName) const;
    // A copy of the state built at (at least the minimum) width and height and
    // tinted with colour; null when the state is missing or gives no node.
    IntrusivePtr<SceneNode> CreateStateNode(float width, float height, const std::string& stateName,
                                            uint32_t color);

    float GetMinWidth() const { return minWidth_; }
    float GetMinHeight() const { return minHeight_; }
    size_t GetBuiltCount() const { return built_.size(); }

private:
    struct Key {
        int32_t width;
        int32_t height;
        std::string state;
        uint32_t color;
        bool operator<(const Key& o) const
        {
            return std::tie(width, height, color, state) < std::tie(o.width, o.height, o.color, o.state);
        }
    };

    IntrusivePtr<SceneNode> Build(const XMLElement& state, float width, float height, uint32_t color);

    float minWidth_ = 0.0f;
    float minHeight_ = 0.0f;
    std::map<std::string, IntrusivePtr<XMLElement>> states_;
    std::map<Key, IntrusivePtr<SceneNode>> built_;
    // States being built right now (by element, whatever name reached them): a
    // state that names itself, directly or through other compounds, gives no
    // node instead of building for ever.
    std::set<const XMLElement*> building_;
};
