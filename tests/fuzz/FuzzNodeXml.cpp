// The node reader on untrusted bytes: node files and the node elements of
// themes and screens come with the data folder. The document is read from
// memory; its top element is loaded as a node, after its "nodecompound"
// children are registered as compounds and a panel skin "fuzzpanel" exists, so
// that the "compound" and "panel" forms are reached too. The result is copied
// deeply and re-timed, as the repository hands nodes out.
#include <cstddef>
#include <cstdint>
#include <set>

#include "core/BaseFile.h"
#include "core/XMLLoader.h"
#include "engine/NodeCompound.h"
#include "engine/SceneNode.h"
#include "engine/SceneRepository.h"
#include "engine/Vector.h"

namespace {

// A box of the asked size, so that panel placement is exercised.
class FuzzPanel : public PanelSkin {
public:
    FuzzPanel() : PanelSkin("fuzzpanel") {}
    IntrusivePtr<SceneNode> CreateNode(float width, float height, uint32_t bgColor, uint32_t frameColor,
                                       const std::set<int32_t>* hidden, const Vector2&, const Vector2&) override
    {
        IntrusivePtr<SceneNode> node(new SceneNode);
        node->SetMesh(Mesh(width, height, -1, -1));
        node->SetColor(hidden ? frameColor : bgColor);
        return node;
    }
    int32_t GetPartIndex(const std::string& name) const override { return name == "center" ? 12 : -1; }
};

// Walks the tree, so every node is touched.
size_t Visit(const HierarchyNode& node)
{
    size_t count = 1;
    if (node.GetChildren())
        for (const HierarchyNodePtr& child : node.GetChildren()->nodes) {
            if (child->GetParent() != &node) __builtin_trap();
            count += Visit(*child);
        }
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0x7FFFFFFF) return 0;
    IntrusivePtr<MemoryFile> source(new MemoryFile(0));
    source->Write(data, static_cast<int32_t>(size));
    source->Seek(0, BaseFile::kFromStart);
    IntrusivePtr<XMLLoader> loader(new XMLLoader(IntrusivePtr<BaseFile>(source)));
    IntrusivePtr<XMLElement> root = loader->Load(true, false, 0);
    if (!root || root->GetChildren().empty()) return 0;
    const XMLElement& top = *root->GetChildren().front().second;

    SceneRepository& repository = *Singleton<SceneRepository>::Instance();
    repository.AddPanel("fuzzpanel", IntrusivePtr<PanelSkin>(new FuzzPanel));
    for (const auto& child : top.GetChildren())
        if (child.first == "nodecompound")
            repository.AddCompound(child.second->GetAttribute("name"),
                                   IntrusivePtr<NodeCompound>(new NodeCompound(*child.second)));

    IntrusivePtr<SceneNode> node = repository.LoadNode(top, IntrusivePtr<SceneNode>(), "fuzz.xml");
    if (!node) __builtin_trap();  // only a nested node may be refused
    const size_t loaded = Visit(*node);
    IntrusivePtr<SceneNode> copy = IntrusivePtrCast<SceneNode>(node->Clone(true));
    if (Visit(*copy) != loaded) __builtin_trap();
    if (!copy->IsSpawner()) copy->ShiftTime(10000, true);

    repository.ClearCompounds();
    repository.ClearPanels();
    return 0;
}
