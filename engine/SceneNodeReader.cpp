// The node reader: a SceneNode built from a node element, node files, and the
// "frame", "panel" and "compound" forms that reach into the theme.
//
// Sections: helpers (value forms, box placement, the loading marks); one node
// element (NodeElementReader, one handler per element name); LoadNode and
// LoadNodeFromFile; the theme's forms (ParseFrame, ParsePanel, ParseCompound).
#include <map>
#include <set>
#include <string>

#include "core/Core.h"
#include "core/Log.h"
#include "core/TextUtils.h"
#include "core/XMLLoader.h"
#include "engine/ColorManager.h"
#include "engine/NodeCompound.h"
#include "engine/NodeDimension.h"
#include "engine/SceneGraph.h"
#include "engine/SceneNode.h"
#include "engine/SceneRepository.h"
#include "engine/SizeValue.h"
#include "engine/VexaEngine.h"

namespace {

// Sizes are worked out once, while reading, against the ScreenWidth and ScreenHeight of that
// moment. Inside a compound being built these hold the compound's size, so the same text can give
// another number there.
float HorizontalSize(const std::string& text) { return ParseSizeValue(text, ScreenWidth); }
float VerticalSize(const std::string& text) { return ParseSizeValue(text, ScreenHeight); }

// A number colour attribute, or white when it is absent.
uint32_t ColorAttribute(const XMLElement& element, const char* name)
{
    // The test is for presence, not content: an attribute that is there but empty still goes to
    // the parser and does not become white.
    return element.HasAttribute(name) ? ParseColorNumber(element.GetAttribute(name)) : 0xFFFFFFFFu;
}

// Velocity and acceleration: a position, or a bare number for x alone.
Vector3 MotionVector(const XMLElement& element)
{
    Vector3 v;
    // The presence of child elements picks the form: a plain text of 100 gives (100, 0, 0), while
    // an element with children is read as a full position.
    if (element.GetChildren().empty()) v.x = StrToFloat(element.GetText());
    else SceneRepository::ParsePosition(element, v);
    return v;
}

// Where a panel or compound goes and how big it is: the attributes "x", "y",
// "z", "width" and "height", a "position" child, or two corners.
struct BoxPlacement {
    Vector3 position;
    float width = 0.0f;
    float height = 0.0f;
    Vector3 topLeft;
    Vector3 bottomRight;
    bool hasTopLeft = false;
    bool hasBottomRight = false;

    // The attributes are read first, so that a position child or corners met later override them.
    // z is a plain number, as it has no screen size to be measured against.
    explicit BoxPlacement(const XMLElement& element)
    {
        width = HorizontalSize(element.GetAttribute("width"));
        height = VerticalSize(element.GetAttribute("height"));
        position = Vector3(HorizontalSize(element.GetAttribute("x")), VerticalSize(element.GetAttribute("y")),
                           StrToFloat(element.GetAttribute("z")));
    }

    // False for a child that is not one of the placement's.
    bool ReadChild(const std::string& name, const XMLElement& child)
    {
        if (name == "position") {
            // Cleared before parsing, so nothing of the x, y and z attributes or of an earlier
            // position element shows through. The corners below are treated the same way.
            position = Vector3();
            SceneRepository::ParsePosition(child, position);
        } else if (name == "lefttop" || name == "topleft") {
            topLeft = Vector3();
            SceneRepository::ParsePosition(child, topLeft);
            hasTopLeft = true;
        } else if (name == "rightbottom" || name == "bottomright") {
            bottomRight = Vector3();
            SceneRepository::ParsePosition(child, bottomRight);
            hasBottomRight = true;
        } else {
            // Tells the caller that the name is still free: ParsePanel then tries its own element
            // names, while ParseCompound lets the child pass unread.
            return false;
        }
        return true;
    }

    // A corner given alone takes the size for the other; corners then give the
    // centre and the size.
    void Resolve()
    {
        // Needs the children read to the end, since corners may come in either order. Top left
        // (10, 20) with size 100 × 50 gives bottom right (110, 70), hence centre (60, 45) and the
        // same size back. With both corners given, the width and height attributes are overridden.
        if (hasTopLeft && !hasBottomRight) bottomRight = topLeft + Vector3(width, height, 0);
        if (hasBottomRight && !hasTopLeft) topLeft = bottomRight - Vector3(width, height, 0);
        // Without corners the position and size stand as they were read.
        if (!hasTopLeft && !hasBottomRight) return;
        position = (topLeft + bottomRight) * 0.5f;
        width = bottomRight.x - topLeft.x;
        height = bottomRight.y - topLeft.y;
    }
};

// The names of the node files being read, for as long as one is read.
class LoadingMark {
public:
    // Setting the mark in the constructor and erasing it in the destructor clears the name on each
    // way out of the reading scope. The name must not be in the set already, or the inner mark
    // would erase it while the outer file is still being read; LoadNodeFromFile checks this first.
    LoadingMark(std::set<std::string>& loading, const std::string& name) : loading_(loading), name_(name)
    {
        loading_.insert(name_);
    }
    ~LoadingMark() { loading_.erase(name_); }
    // A copy's destructor would erase the name while the file is still being read.
    LoadingMark(const LoadingMark&) = delete;
    LoadingMark& operator=(const LoadingMark&) = delete;

private:
    std::set<std::string>& loading_;
    std::string name_;
};

}  // namespace

// --- One node element ---------------------------------------------------------------------

class NodeElementReader {
public:
    NodeElementReader(SceneRepository& repository, IntrusivePtr<SceneNode> node, const std::string& fileName)
        : repository_(repository), node_(std::move(node)), fileName_(fileName)
    {
    }

    IntrusivePtr<SceneNode> Read(const XMLElement& element)
    {
        // A missing or zero tag leaves the node's tag alone, which matters when the elements are
        // applied to a node that already has one.
        const int64_t tag = StrToInt64(element.GetAttribute("tag"));
        if (tag != 0) node_->SetTag(tag);
        // Children take effect in document order, each on the node as the earlier ones left it.
        // The steps after this loop are held back because they depend on what the whole element
        // contains.
        for (const auto& child : element.GetChildren()) ReadChild(child.first, *child.second);
        // Marking reaches only nodes already attached, and a prototype element may stand before
        // the child nodes, so it has to wait until the children are read.
        if (node_->IsSpawner()) node_->MarkTemplates();
        // Decided at the end because a mesh may be given after the texture. The dimension follows,
        // so it is applied to a node whose mesh, given or natural, is already in place.
        if (textureGiven_ && !meshGiven_) ApplyNaturalSize();
        if (dimensionSeen_) dimension_.Apply(*node_);
        return node_;
    }

private:
    using Handler = void (NodeElementReader::*)(const XMLElement&);

    void ReadChild(const std::string& name, const XMLElement& element)
    {
        // Built on the first call and shared by later readers. A new element needs a handler and a
        // row here; the match is exact, including case.
        static const std::map<std::string, Handler> kHandlers = {
            {"apply", &NodeElementReader::Apply},
            {"replace", &NodeElementReader::Replace},
            {"node", &NodeElementReader::Child},
            {"frame", &NodeElementReader::Frame},
            {"panel", &NodeElementReader::Panel},
            {"compound", &NodeElementReader::Compound},
            {"timer", &NodeElementReader::Timer},
            {"lifetime", &NodeElementReader::Lifetime},
            {"position", &NodeElementReader::Position},
            {"rotation", &NodeElementReader::Rotation},
            {"clipregion", &NodeElementReader::ClipRegion},
            {"scale", &NodeElementReader::Scale},
            {"layer", &NodeElementReader::Layer},
            {"visible", &NodeElementReader::Visible},
            {"vivid", &NodeElementReader::Vivid},
            {"texture", &NodeElementReader::Texture},
            {"material", &NodeElementReader::Material},
            {"smooth", &NodeElementReader::Smooth},
            {"roamtype", &NodeElementReader::RoamType},
            {"roamvalue", &NodeElementReader::RoamValue},
            {"mesh", &NodeElementReader::MeshElement},
            {"dimension", &NodeElementReader::Dimension},
            {"animation", &NodeElementReader::Animation},
            {"keyframe", &NodeElementReader::KeyframeElement},
            {"velocity", &NodeElementReader::Velocity},
            {"acceleration", &NodeElementReader::Acceleration},
            {"rotatetodirection", &NodeElementReader::RotateToDirection},
            {"prototype", &NodeElementReader::Prototype},
            {"noise", &NodeElementReader::NoiseElement},
            {"trail", &NodeElementReader::Trail},
        };
        // A name without a handler is skipped silently, so a misspelt element has no effect and
        // leaves no message.
        auto handler = kHandlers.find(name);
        if (handler != kHandlers.end()) (this->*handler->second)(element);
    }

    // The named file's elements on this same node (a "replace" there changes it).
    void Apply(const XMLElement& e)
    {
        // The file's reader may hand back another node than it was given, so the result has to be
        // taken over. On failure the current node is kept and reading goes on.
        IntrusivePtr<SceneNode> applied = repository_.LoadNodeFromFile(e.GetText(), node_);
        if (applied) node_ = applied;
    }
    void Replace(const XMLElement& e)
    {
        const std::string alias = e.GetAttribute("nodename");
        // A nodename attribute takes precedence over the text, and an alias that yields nothing
        // does not fall back to it.
        IntrusivePtr<SceneNode> replacement = alias.empty() ? repository_.GetNode(e.GetText()) : NodeAlias(alias);
        if (!replacement) return;
        // What earlier elements set belongs to the node let go here, so a replace has to come
        // before the elements that are meant to change its result.
        node_ = replacement;
        // A mesh brought along by the replacement counts as given: a texture element then changes
        // the picture but keeps the size.
        if (!node_->GetMesh().IsEmpty()) meshGiven_ = true;
    }
    void Child(const XMLElement& e)
    {
        // A child that cannot be built is left out, and the rest of the node still loads.
        IntrusivePtr<SceneNode> child = ChildNode(e, true);
        if (child) node_->Attach(child);
    }
    // Unlike a panel or a compound, a frame is not returned as a node to attach: its parts are
    // built straight into this one.
    void Frame(const XMLElement& e) { repository_.ParseFrame(e, *node_); }
    void Panel(const XMLElement& e)
    {
        IntrusivePtr<SceneNode> panel = repository_.ParsePanel(e);
        if (panel) node_->Attach(panel);
    }
    void Compound(const XMLElement& e)
    {
        // ParseCompound itself reports only an unknown state, so the message here also covers a
        // name that is not found.
        IntrusivePtr<SceneNode> compound = repository_.ParseCompound(e);
        if (compound) node_->Attach(compound);
        else LOG_WARNING << "SceneRepository::LoadNode" << ": Invalid compound found";
    }
    void Timer(const XMLElement& e)
    {
        // Any other text leaves the node on the timer it had.
        const std::string& which = e.GetText();
        if (which == "system") node_->SetTimer(Singleton<Core>::Instance()->GetSystemTimer(), true, true);
        else if (which == "game") node_->SetTimer(Singleton<Core>::Instance()->GetGameTimer(), true, true);
    }
    void Lifetime(const XMLElement& e) { node_->SetDeathTime(StrToInt(e.GetText())); }
    void Position(const XMLElement& e)
    {
        Vector3 p;
        SceneRepository::ParsePosition(e, p);
        node_->SetPosition(p, true);
    }
    void Rotation(const XMLElement& e) { node_->SetRotation(StrToFloat(e.GetText()), true); }
    void ClipRegion(const XMLElement& e)
    {
        node_->SetClipRegion(HorizontalSize(e.GetAttribute("x1")), VerticalSize(e.GetAttribute("y1")),
                             HorizontalSize(e.GetAttribute("x2")), VerticalSize(e.GetAttribute("y2")));
    }
    void Scale(const XMLElement& e)
    {
        // Starts from 1, so that an axis ParseScale does not set keeps its full size instead of
        // collapsing to 0.
        Vector2 s(1.0f, 1.0f);
        SceneRepository::ParseScale(e, s);
        node_->SetScale(s, true);
    }
    void Layer(const XMLElement& e) { node_->SetLayer(StrToInt(e.GetText()), false); }
    void Visible(const XMLElement& e) { node_->SetVisible(StrToBool(e.GetText()), true, true); }
    void Vivid(const XMLElement& e) { node_->SetVivid(StrToBool(e.GetText())); }
    void Texture(const XMLElement& e)
    {
        node_->SetTexture(e.GetText());
        // Set whether or not the texture loaded; ApplyNaturalSize deals with one that did not.
        textureGiven_ = true;
    }
    void Material(const XMLElement& e) { node_->SetMaterial(StrToInt(e.GetText()), false); }
    void Smooth(const XMLElement& e) { node_->SetSmooth(StrToBool(e.GetText())); }
    void RoamType(const XMLElement& e) { node_->SetRoamType(StrToInt(e.GetText())); }
    void RoamValue(const XMLElement& e) { node_->SetRoamValue(StrToFloat(e.GetText())); }
    void MeshElement(const XMLElement& e)
    {
        // Parsing starts from the node's present mesh, so values the element does not set survive
        // from a replacement or an earlier mesh element. Animation below works the same way.
        Mesh mesh = node_->GetMesh();
        SceneRepository::ParseMesh(e, mesh);
        node_->SetMesh(mesh);
        meshGiven_ = true;
    }
    void Dimension(const XMLElement& e)
    {
        dimension_.Parse(e);
        dimensionSeen_ = true;
    }
    void Animation(const XMLElement& e)
    {
        SpriteAnimation animation = node_->GetAnimation();
        SceneRepository::ParseAnimation(e, animation);
        node_->SetAnimation(animation);
    }
    void KeyframeElement(const XMLElement& e)
    {
        KeyframePtr keyframe = SceneRepository::ParseKeyframe(e);
        if (keyframe) node_->AddKeyframe(keyframe);
        else LOG_ERROR << "Error loading file \"" << fileName_ << "\" - keyframe parameters are invalid";
    }
    void Velocity(const XMLElement& e) { node_->SetVelocity(MotionVector(e)); }
    void Acceleration(const XMLElement& e) { node_->SetAcceleration(MotionVector(e)); }
    void RotateToDirection(const XMLElement& e)
    {
        // An element without text means on, so the bare element is enough to switch it.
        node_->SetRotateToDirection(e.GetText().empty() || StrToBool(e.GetText()));
    }
    void Prototype(const XMLElement& e) { node_->SetPrototype(SceneRepository::ParsePrototype(e)); }
    void NoiseElement(const XMLElement& e)
    {
        // An empty element switches the noise off, which is useful on a node taken over from
        // another file that has one.
        if (e.GetChildren().empty()) {
            node_->SetNoise(false, 0, 0, 0, Vector3(), Vector2());
            return;
        }
        // What is left out stays 0: the noise then starts at time 0, has no end, and with a
        // frequency of 0 draws a new offset whenever the time has moved on. Despite the name,
        // frequency is the period: 50 means more than 50 time units between jitters, not 50
        // jitters.
        int64_t begin = 0, end = 0, frequency = 0;
        Vector3 position;
        Vector2 scale;
        for (const auto& child : e.GetChildren()) {
            const std::string& text = child.second->GetText();
            if (child.first == "timebegin") begin = StrToInt(text);
            else if (child.first == "timeend") end = StrToInt(text);
            else if (child.first == "frequency") frequency = StrToInt(text);
            else if (child.first == "position") SceneRepository::ParsePosition(*child.second, position);
            else if (child.first == "scale") SceneRepository::ParseScale(*child.second, scale);
        }
        node_->SetNoise(true, begin, end, frequency, position, scale);
    }
    void Trail(const XMLElement& e)
    {
        if (e.GetChildren().empty()) {
            node_->SetTrail(IntrusivePtr<SceneNode>(), Vector3(), 0.0f);
            return;
        }
        IntrusivePtr<SceneNode> trail;
        float length = 400.0f;
        for (const auto& child : e.GetChildren()) {
            // Aliases are not allowed here, so a nodename attribute on a trail's node is ignored.
            // If no node results, SetTrail gets null and removes the present trail, as the empty
            // element does.
            if (child.first == "node") trail = ChildNode(*child.second, false);
            else if (child.first == "length") length = StrToFloat(child.second->GetText());
        }
        // The start is the node's position at this moment, so a position element has to come
        // before the trail to count.
        node_->SetTrail(trail, node_->GetWorldPosition(), length);
    }

    // A node named by an element: the theme's alias (when allowed and named), a
    // subtree read from the element's children, or a copy of the named file.
    IntrusivePtr<SceneNode> ChildNode(const XMLElement& e, bool allowAlias)
    {
        const std::string alias = allowAlias ? e.GetAttribute("nodename") : std::string();
        // An alias ends the search: if the theme does not know it, the result is null even when
        // the element has children or text.
        if (!alias.empty()) return NodeAlias(alias);
        // The nested read goes through LoadNode, which counts the depth, and passes the file name
        // on for messages.
        if (!e.GetChildren().empty()) return repository_.LoadNode(e, IntrusivePtr<SceneNode>(), fileName_);
        return repository_.GetNode(e.GetText());
    }

    IntrusivePtr<SceneNode> NodeAlias(const std::string& name) const
    {
        const ThemeNodeHooks& hooks = repository_.GetThemeHooks();
        // Without an installed hook the result is null, which callers already treat as a node that
        // is not there.
        return hooks.nodeAlias ? hooks.nodeAlias(name) : IntrusivePtr<SceneNode>();
    }

    // A bare texture shows at its natural size, anchored at its centre; one
    // that did not load has no size, and the node draws nothing.
    void ApplyNaturalSize()
    {
        // This 1 × 1 mesh remains if there is no sprite. Otherwise it is replaced below: a 64 × 32
        // texture gives a 64 × 32 mesh, a sprite without a texture one of 0 × 0.
        node_->SetMesh(Mesh(1, 1, -1, -1));
        if (!node_->GetSprite()) return;
        const IntrusivePtr<VexaTexture>& texture = node_->GetSprite()->GetTexture();
        const float w = texture ? static_cast<float>(texture->GetWidth()) : 0.0f;
        const float h = texture ? static_cast<float>(texture->GetHeight()) : 0.0f;
        node_->SetMesh(Mesh(w, h, -1, -1));
    }

    SceneRepository& repository_;
    IntrusivePtr<SceneNode> node_;
    // A reference, so the reader must not outlive the caller's string; LoadNode uses the reader
    // within a single expression.
    const std::string& fileName_;
    NodeDimension dimension_;
    bool dimensionSeen_ = false;
    bool textureGiven_ = false;
    bool meshGiven_ = false;
};

IntrusivePtr<SceneNode> SceneRepository::LoadNode(const XMLElement& element, IntrusivePtr<SceneNode> node,
                                                  const std::string& fileName)
{
    // Each level costs the reader's stack; a tree this deep is no picture.
    if (nodeDepth_ >= kMaxNodeDepth) {
        LOG_ERROR << "Error loading file \"" << fileName << "\" - nodes nested deeper than " << kMaxNodeDepth;
        return IntrusivePtr<SceneNode>();
    }
    // Counted in the repository, not per file, so nodes reached through applied files add to the
    // same depth. The count has to come down again after the read, or later loads would start out
    // too deep.
    ++nodeDepth_;
    if (!node) node = new SceneNode;
    IntrusivePtr<SceneNode> loaded = NodeElementReader(*this, std::move(node), fileName).Read(element);
    --nodeDepth_;
    return loaded;
}

IntrusivePtr<SceneNode> SceneRepository::LoadNodeFromFile(const std::string& name, IntrusivePtr<SceneNode> node)
{
    // The normalized path is what goes into loading_, so that different spellings of one file are
    // recognised as the same.
    const std::string path = NormalizePath(name);
    // The set holds the files on the current chain only: one that applies itself through another
    // is stopped here, while the same file may be used twice in a row.
    if (loading_.count(path)) {
        LOG_ERROR << "Error loading file \"" << name << "\" - it includes itself";
        return IntrusivePtr<SceneNode>();
    }
    IntrusivePtr<VexaEngine> engine = VexaEngine::GetInstance();
    int32_t size = 0;
    uint8_t* data = engine->LoadResource(path, size);
    if (!data) {
        LOG_ERROR << "Unable to load file \"" << path << "\"";
        return IntrusivePtr<SceneNode>();
    }
    IntrusivePtr<MemoryFile> file(new MemoryFile(size));
    file->Write(data, size);
    // The buffer belongs to the engine and goes back to it as soon as its bytes are written to the
    // file, so the returns below have nothing left to release.
    engine->FreeResource(data);
    // Writing leaves the position at the end, and the loader has to read from the start.
    file->Seek(0, BaseFile::kFromStart);
    IntrusivePtr<XMLLoader> loader(new XMLLoader(IntrusivePtr<BaseFile>(file)));
    IntrusivePtr<XMLElement> root = loader->Load(true, false, 0);
    // Only the first top-level element is looked at; further ones are ignored.
    if (!root || root->GetChildren().empty() || root->GetChildren().front().first != "node") {
        LOG_ERROR << "Error loading file \"" << name << "\" - root item must be <node>";
        return IntrusivePtr<SceneNode>();
    }
    LoadingMark mark(loading_, path);
    return LoadNode(*root->GetChildren().front().second, std::move(node), name);
}

// --- The theme's forms --------------------------------------------------------------------

void SceneRepository::ParseFrame(const XMLElement& element, SceneNode& node)
{
    IntrusivePtr<SceneNode> sample;
    Vector3 topLeft, bottomRight;
    uint32_t bgColor = 0;
    float bgExtraWidth = 0.0f, bgExtraHeight = 0.0f;
    for (const auto& child : element.GetChildren()) {
        const std::string& name = child.first;
        const XMLElement& value = *child.second;
        // The assignment inside the ParsePosition calls below clears the corner and passes that
        // same variable on as the target, so a repeated element starts again from zero.
        if (name == "sample") sample = GetNode(value.GetText(), 0);
        else if (name == "topleft") ParsePosition(value, topLeft = Vector3());
        else if (name == "bottomright") ParsePosition(value, bottomRight = Vector3());
        else if (name == "bgcolor") bgColor = ParseColorNumber(value.GetText());
        else if (name == "bgofsw") bgExtraWidth = StrToFloat(value.GetText());
        else if (name == "bgofsh") bgExtraHeight = StrToFloat(value.GetText());
    }
    // Without a sample or a theme hook the node is left as it was, and no message is written.
    if (!sample || !hooks_.mirroredFrame) return;
    hooks_.mirroredFrame(sample, bgColor, bgExtraWidth, bgExtraHeight, node, topLeft.x, topLeft.y, bottomRight.x,
                         bottomRight.y);
}

IntrusivePtr<SceneNode> SceneRepository::ParsePanel(const XMLElement& element)
{
    const std::string name = element.GetAttribute("name");
    IntrusivePtr<PanelSkin> skin = GetPanel(name);
    BoxPlacement box(element);
    const uint32_t bgColor = ColorAttribute(element, "bgcolor");
    const uint32_t frameColor = ColorAttribute(element, "framecolor");
    Vector2 bgOffsetLT, bgOffsetRB;
    std::set<int32_t> hidden;
    for (const auto& child : element.GetChildren()) {
        // The placement gets the first look at each child, so its names cannot be used for
        // anything else in a panel.
        if (box.ReadChild(child.first, *child.second)) continue;
        if (child.first == "bg_offset_lt") ParsePoint(*child.second, bgOffsetLT = Vector2());
        else if (child.first == "bg_offset_rb") ParsePoint(*child.second, bgOffsetRB = Vector2());
        else if (child.first == "hidepart" && skin) {
            // A negative index means the skin has no such part; the element is then ignored.
            const int32_t part = skin->GetPartIndex(child.second->GetText());
            if (part >= 0) hidden.insert(part);
        }
    }
    if (!skin) {
        LOG_WARNING << "SceneRepository::ParsePanel" << ": invalid panel: " << name;
        return IntrusivePtr<SceneNode>();
    }
    box.Resolve();
    // The set is local and handed over by pointer, so it is valid only during this call; null says
    // that no part is hidden.
    IntrusivePtr<SceneNode> node = skin->CreateNode(box.width, box.height, bgColor, frameColor,
                                                    hidden.empty() ? nullptr : &hidden, bgOffsetLT, bgOffsetRB);
    if (node) node->SetPosition(box.position, true);
    return node;
}

IntrusivePtr<SceneNode> SceneRepository::ParseCompound(const XMLElement& element)
{
    const std::string name = element.GetAttribute("name");
    const std::string state = element.GetAttribute("state");
    BoxPlacement box(element);
    const uint32_t color = ColorAttribute(element, "color");
    for (const auto& child : element.GetChildren()) box.ReadChild(child.first, *child.second);
    IntrusivePtr<NodeCompound> compound = GetCompound(name);
    if (!compound) return IntrusivePtr<SceneNode>();
    // Checked before building, so that a misspelt state is reported by name and CreateStateNode is
    // called only with one that was found.
    if (!compound->FindState(state)) {
        LOG_WARNING << "SceneRepository::ParseCompound" << ": invalid compound: " << name << ", state: " << state;
        return IntrusivePtr<SceneNode>();
    }
    box.Resolve();
    // The box is already resolved against the surrounding size; building may put the compound's
    // own size into ScreenWidth and ScreenHeight.
    IntrusivePtr<SceneNode> node = compound->CreateStateNode(box.width, box.height, state, color);
    if (node) node->SetPosition(box.position, true);
    return node;
}
