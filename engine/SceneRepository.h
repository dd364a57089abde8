#pragma once
// The engine's store of parsed resources: XML documents by lower-cased name,
// node files loaded once as templates and handed out as deep copies, the node
// XML reader, and the panel skins and node compounds the current theme
// registers. Main thread only.
//
// Its parts: resources (SceneRepository.cpp), its life and the registries
// (SceneRegistries.cpp), the node reader (SceneNodeReader.cpp) and the value
// forms it reads (SceneValueReader.cpp).
#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "core/BaseFile.h"
#include "core/Counted.h"
#include "core/Singleton.h"
#include "core/XMLElement.h"
#include "engine/ThemeNodes.h"

class Keyframe;
class NodeCompound;
class NodePrototype;
class SceneNode;
struct Mesh;
struct SpriteAnimation;
struct Vector2;
struct Vector3;

class SceneRepository {
public:
    static constexpr int32_t kMaxNodeDepth = 256;

    SceneRepository();
    ~SceneRepository();
    SceneRepository(const SceneRepository&) = delete;
    SceneRepository& operator=(const SceneRepository&) = delete;

    // --- Resources ---
    // A copy of the whole file, positioned at its start; null when it cannot be read.
    IntrusivePtr<MemoryFile> GetDataFile(const std::string& name);
    // The top element of an XML resource, parsed once per lower-cased name. The
    // cached element itself is returned: callers must not change it. With
    // bypassCache the file is read and parsed again and the cache left alone.
    IntrusivePtr<XMLElement> GetXML(const std::string& name, bool bypassCache = false);
    // The cached template of a node file (loaded on first request).
    IntrusivePtr<SceneNode> GetNodeTemplate(const std::string& name);
    // A deep copy of the template, in no scene.
    IntrusivePtr<SceneNode> GetNode(const std::string& name);
    // The copy moved from the file's times (counted from 0) onto time, 0 meaning
    // its timer's now; a spawner keeps its times.
    IntrusivePtr<SceneNode> GetNode(const std::string& name, int64_t time);

    // --- The node reader ---
    // Fills node (a new SceneNode when null) from a node element and returns it;
    // a "replace" element may make it another node. The file name is for messages.
    // A node nested deeper than kMaxNodeDepth (through elements, files and
    // compounds) is refused: null and an error line.
    IntrusivePtr<SceneNode> LoadNode(const XMLElement& element, IntrusivePtr<SceneNode> node,
                                     const std::string& fileName);
    // Reads a node file and loads its "node" element into node; null on failure.
    IntrusivePtr<SceneNode> LoadNodeFromFile(const std::string& name, IntrusivePtr<SceneNode> node);

    static void ParsePosition(const XMLElement& element, Vector3& position);
    static void ParsePoint(const XMLElement& element, Vector2& point);
    static void ParseScale(const XMLElement& element, Vector2& scale);
    static void ParseMesh(const XMLElement& element, Mesh& mesh);
    static void ParseAnimation(const XMLElement& element, SpriteAnimation& animation);
    // Null when a channel comes before the first "time".
    static IntrusivePtr<Keyframe> ParseKeyframe(const XMLElement& element);
    static IntrusivePtr<NodePrototype> ParsePrototype(const XMLElement& element);
    void ParseFrame(const XMLElement& element, SceneNode& node);
    IntrusivePtr<SceneNode> ParsePanel(const XMLElement& element);
    IntrusivePtr<SceneNode> ParseCompound(const XMLElement& element);

    // --- The theme's registries ---
    IntrusivePtr<PanelSkin> GetPanel(const std::string& name) const;
    void AddPanel(const std::string& name, const IntrusivePtr<PanelSkin>& panel) { panels_[name] = panel; }
    void ClearPanels() { panels_.clear(); }
    IntrusivePtr<NodeCompound> GetCompound(const std::string& name) const;
    void AddCompound(const std::string& name, const IntrusivePtr<NodeCompound>& compound);
    void ClearCompounds();
    void SetThemeHooks(const ThemeNodeHooks& hooks) { hooks_ = hooks; }
    const ThemeNodeHooks& GetThemeHooks() const { return hooks_; }

private:
    bool caching_ = true;
    std::map<std::string, IntrusivePtr<SceneNode>> templates_;
    std::map<std::string, IntrusivePtr<PanelSkin>> panels_;
    std::map<std::string, IntrusivePtr<NodeCompound>> compounds_;
    std::map<std::string, IntrusivePtr<XMLElement>> documents_;
    ThemeNodeHooks hooks_;
    // Node files being read right now (normalised names): a file that names
    // itself, directly or through others, is refused instead of read for ever.
    std::set<std::string> loading_;
    // Node elements being read, one inside the other.
    int32_t nodeDepth_ = 0;
};
