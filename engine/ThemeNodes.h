#pragma once
// What node XML reaches in the theme layer above the engine: panel skins by
// name, the mirrored frame builder and the theme's node aliases. The toolkit
// registers skins and installs the two hooks when it loads a theme; until it
// does, a frame builds nothing and an alias is no node.
#include <cstdint>
#include <functional>
#include <set>
#include <string>

#include "core/Counted.h"

class SceneNode;
struct Vector2;

// A framed box of any size built from a theme's parts.
class PanelSkin : public Counted, public Named {
public:
    explicit PanelSkin(std::string name = std::string()) : Named(std::move(name)) {}

    // The box centred on the new node's origin; hidden is null or the part
    // indexes to leave out.
    virtual IntrusivePtr<SceneNode> CreateNode(float width, float height, uint32_t bgColor, uint32_t frameColor,
                                               const std::set<int32_t>* hidden, const Vector2& bgOffsetLT,
                                               const Vector2& bgOffsetRB) = 0;
    // The index of a part name; -1 for a name that is no part.
    virtual int32_t GetPartIndex(const std::string& name) const = 0;
};

struct ThemeNodeHooks {
    // A fresh copy of the theme's node alias of that name (re-timed to now), or null.
    std::function<IntrusivePtr<SceneNode>(const std::string& name)> nodeAlias;
    // Attaches to target a frame mirrored from a top-right corner sample.
    std::function<void(const IntrusivePtr<SceneNode>& sample, uint32_t bgColor, float bgExtraWidth,
                       float bgExtraHeight, SceneNode& target, float left, float top, float right, float bottom)>
        mirroredFrame;
};
