// The node reader's value forms: positions, points, scales, meshes, frame
// animations, keyframes and particle prototypes.
#include <string>

#include "core/Singleton.h"
#include "core/TextUtils.h"
#include "engine/ColorManager.h"
#include "engine/Keyframe.h"
#include "engine/Mesh.h"
#include "engine/NodePrototype.h"
#include "engine/SceneGraph.h"
#include "engine/SceneRepository.h"
#include "engine/SizeValue.h"
#include "engine/SpriteAnimation.h"
#include "engine/Vector.h"

namespace {

// With a ScreenWidth of 1000, "%0.25" gives 250 and "25" gives 25.
float HorizontalSize(const std::string& text) { return ParseSizeValue(text, ScreenWidth); }
float VerticalSize(const std::string& text) { return ParseSizeValue(text, ScreenHeight); }
uint32_t NamedColor(const std::string& text)
{
    return Singleton<ColorManager>::Instance()->GetColor(text, 0xFFFFFFFFu);
}

// The children "x", "y" (sizes), "z" (when asked for), "hrel" and "vrel" onto the
// caller's default; hrel and vrel count half-screens from the scene origin.
void ParseVector(const XMLElement& element, float& x, float& y, float* z)
{
    // Both shares are gathered first and added after the loop, so the order of the children does
    // not matter. When "x" or "y" is missing, the offset is added to the value the caller passed
    // in.
    float hrel = 0.0f, vrel = 0.0f;
    for (const auto& child : element.GetChildren()) {
        const std::string& text = child.second->GetText();
        if (child.first == "x") x = HorizontalSize(text);
        else if (child.first == "y") y = VerticalSize(text);
        else if (child.first == "z" && z) *z = StrToFloat(text);
        else if (child.first == "hrel") hrel = StrToFloat(text);
        else if (child.first == "vrel") vrel = StrToFloat(text);
    }
    // With a ScreenWidth of 1000, an "x" of 10 and an "hrel" of -1 give 10 - 500 = -490.
    x += ScreenWidth * hrel * 0.5f;
    y += ScreenHeight * vrel * 0.5f;
}

// One mesh value by name, from an attribute or a child element's text.
void ApplyMeshValue(Mesh& mesh, const std::string& name, const std::string& text)
{
    // The order of calls matters, because a size also resets values that depend on it: "width"
    // overwrites boundWidth and anchorX, and "height" overwrites boundHeight and anchorY. A bound
    // or anchor of its own must therefore be applied after the size. A name that matches no branch
    // is ignored.
    if (name == "width") {
        mesh.width = mesh.boundWidth = HorizontalSize(text);
        mesh.anchorX = mesh.width / 2;
    } else if (name == "height") {
        mesh.height = mesh.boundHeight = VerticalSize(text);
        mesh.anchorY = mesh.height / 2;
    } else if (name == "boundwidth") {
        // "proportional" keeps the mesh's aspect ratio, using the values set so far: width 200,
        // height 100 and boundHeight 50 give 200 / 100 * 50 = 100. The height must already be set
        // to something other than zero.
        mesh.boundWidth = text == "proportional" ? mesh.width / mesh.height * mesh.boundHeight : HorizontalSize(text);
    } else if (name == "boundheight") {
        // The same rule the other way round: width 200, height 100 and boundWidth 50 give 100 /
        // 200 * 50 = 25. Here the width must be set first.
        mesh.boundHeight = text == "proportional" ? mesh.height / mesh.width * mesh.boundWidth : VerticalSize(text);
    } else if (name == "colorappliestochild") {
        mesh.colorAppliesToChild = StrToBool(text);
    } else if (name == "textureoffsetx") {
        mesh.textureOffsetX = StrToFloat(text);
    } else if (name == "textureoffsety") {
        mesh.textureOffsetY = StrToFloat(text);
    } else if (name == "anchorx") {
        mesh.anchorX = HorizontalSize(text);
    } else if (name == "anchory") {
        mesh.anchorY = VerticalSize(text);
    } else if (name == "ignore_scale_x") {
        mesh.ignoreScaleX = StrToBool(text);
    } else if (name == "ignore_scale_y") {
        mesh.ignoreScaleY = StrToBool(text);
    } else if (name == "ignore_rotation") {
        mesh.ignoreRotation = StrToBool(text);
    } else if (name == "ignore_parentcolor") {
        mesh.ignoreParentColor = StrToBool(text);
    } else if (name == "fliphorizontal") {
        mesh.flipHorizontal = StrToBool(text);
    } else if (name == "flipvertical") {
        mesh.flipVertical = StrToBool(text);
    } else if (name == "color") {
        mesh.SetColor(NamedColor(text));
    } else if (name.size() == 6 && name.compare(0, 5, "color") == 0 && name[5] >= '1' && name[5] <= '4') {
        // "color1" to "color4" map to indexes 0 to 3, so "color3" sets colors[2]. The length is
        // tested before name[5] is read, and the digit test keeps the index inside that range.
        mesh.colors[name[5] - '1'] = NamedColor(text);
    }
}

}  // namespace

void SceneRepository::ParsePosition(const XMLElement& element, Vector3& position)
{
    ParseVector(element, position.x, position.y, &position.z);
}

void SceneRepository::ParsePoint(const XMLElement& element, Vector2& point)
{
    // A point has no depth, so the null pointer makes ParseVector skip a "z" child.
    ParseVector(element, point.x, point.y, nullptr);
}

void SceneRepository::ParseScale(const XMLElement& element, Vector2& scale)
{
    // Records whether an "x" or "y" child was seen. With just one of them, the other axis keeps
    // the caller's value; with neither, the element's own text scales both axes, so "0.5" gives
    // 0.5 and 0.5.
    bool component = false;
    for (const auto& child : element.GetChildren()) {
        if (child.first == "x") scale.x = StrToFloat(child.second->GetText());
        else if (child.first == "y") scale.y = StrToFloat(child.second->GetText());
        else continue;
        component = true;
    }
    if (!component) scale.x = scale.y = StrToFloat(element.GetText());
}

void SceneRepository::ParseMesh(const XMLElement& element, Mesh& mesh)
{
    // Attributes in this fixed order, whatever order they are written in: an
    // "anchorx" overrides the centre that "width" sets.
    static const char* const kAttributeOrder[] = {
        "width",          "height",         "boundwidth",      "boundheight",        "colorappliestochild",
        "textureoffsetx", "textureoffsety", "anchorx",         "anchory",            "ignore_scale_x",
        "ignore_scale_y", "ignore_rotation", "ignore_parentcolor", "fliphorizontal", "flipvertical",
        "color",          "color1",         "color2",          "color3",             "color4"};
    for (const char* name : kAttributeOrder) {
        const std::string value = element.GetAttribute(name);
        // An empty value is skipped, so the mesh keeps what it had instead of being set to 0.
        if (!value.empty()) ApplyMeshValue(mesh, name, value);
    }
    // Children come after the attributes and in document order, so they win over them. A "width"
    // child of 200 sets anchorX to 100 even when an "anchorx" attribute had set it to 10; an
    // "anchorx" child must follow the "width" child to last.
    for (const auto& child : element.GetChildren()) {
        const std::string& name = child.first;
        if (name.size() == 7 && name.compare(0, 6, "vertex") == 0 && name[6] >= '1' && name[6] <= '4') {
            // Corners are read as positions, so they accept sizes with "%" as well as "hrel" and
            // "vrel"; the z value is dropped. "vertex1" sets corner 0 and "vertex4" corner 3.
            Vector3 corner;
            ParsePosition(*child.second, corner);
            mesh.SetVertex(name[6] - '1', Vector2(corner.x, corner.y));
        } else {
            ApplyMeshValue(mesh, name, child.second->GetText());
        }
    }
}

void SceneRepository::ParseAnimation(const XMLElement& element, SpriteAnimation& animation)
{
    // A setting without a child element keeps the value the caller's animation already has.
    for (const auto& child : element.GetChildren()) {
        const std::string& name = child.first;
        const std::string& text = child.second->GetText();
        if (name == "framebegin") animation.firstFrame = StrToInt(text);
        else if (name == "frameend") animation.lastFrame = StrToInt(text);
        else if (name == "currentframe") animation.currentFrame = StrToInt(text);
        else if (name == "fps") animation.framesPerSecond = StrToInt(text);
        else if (name == "isplaying") animation.playing = StrToBool(text);
        else if (name == "islooped") animation.looped = StrToBool(text);
        else if (name == "isforward") animation.forward = StrToBool(text);
        else if (name == "swapdirection") animation.swapDirection = StrToBool(text);
    }
    // The element enables the animation whatever its "enabled" child says.
    animation.enabled = true;
}

IntrusivePtr<Keyframe> SceneRepository::ParseKeyframe(const XMLElement& element)
{
    // Stays null until a "time" child creates the keyframe, so an element without one yields null
    // even if it has no channels.
    IntrusivePtr<Keyframe> keyframe;
    for (const auto& child : element.GetChildren()) {
        const std::string& name = child.first;
        const XMLElement& value = *child.second;
        if (name == "time") {
            // A second "time" starts a new keyframe, and the channels read before it are lost.
            keyframe = new Keyframe(StrToInt(value.GetText()));
            continue;
        }
        const bool channel = name == "position" || name == "rotation" || name == "scale" || name == "color";
        // Unknown names are passed over before the null test, so they may stand ahead of "time"
        // without making the keyframe fail.
        if (!channel) continue;
        if (!keyframe) return IntrusivePtr<Keyframe>();
        if (name == "position") {
            Vector3 position;
            ParsePosition(value, position);
            keyframe->SetPosition(position);
        } else if (name == "rotation") {
            keyframe->SetRotation(StrToFloat(value.GetText()));
        } else if (name == "scale") {
            // Starting from 1 leaves an axis unscaled when the element names only the other one.
            Vector2 scale(1.0f, 1.0f);
            ParseScale(value, scale);
            keyframe->SetScale(scale);
        } else {
            // Keyframe colours go through ParseColorNumber, not through the ColorManager lookup
            // that mesh colours use.
            keyframe->SetColor(ParseColorNumber(value.GetText()));
        }
    }
    return keyframe;
}

IntrusivePtr<NodePrototype> SceneRepository::ParsePrototype(const XMLElement& element)
{
    // "optional", "attached" and "randomrotation" are switched on by the element's presence alone;
    // their text is not read.
    IntrusivePtr<NodePrototype> prototype(new NodePrototype);
    for (const auto& child : element.GetChildren()) {
        const std::string& name = child.first;
        const std::string& text = child.second->GetText();
        if (name == "count") prototype->count = StrToInt(text);
        else if (name == "spawnrate") prototype->spawnRate = StrToInt(text);
        else if (name == "spawnwidth") prototype->spawnWidth = StrToInt(text);
        else if (name == "spawnheight") prototype->spawnHeight = StrToInt(text);
        else if (name == "optional") prototype->optional = true;
        else if (name == "attached") prototype->attached = true;
        else if (name == "randomrotation") prototype->randomRotation = true;
        else if (name == "randomvelocity") {
            prototype->randomVelocity = true;
            // An empty element turns the random velocity on and keeps the prototype's own amount;
            // text such as "30" replaces that amount.
            if (!text.empty()) prototype->randomVelocityAmount = StrToInt(text);
        } else if (name == "randomacceleration") {
            prototype->randomAcceleration = true;
            if (!text.empty()) prototype->randomAccelerationAmount = StrToInt(text);
        } else if (name == "sound" || name == "playlist") {
            // Both names fill the same field, so the later of the two wins.
            prototype->sound = text;
        }
    }
    return prototype;
}
