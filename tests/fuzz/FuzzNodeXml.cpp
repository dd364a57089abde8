// The node reader on untrusted bytes: node files and the node elements of
// themes and screens come with the data folder. The document is read from
// memory; its top element is loaded as a node, after its "nodecompound"
// children are registered as compounds and a panel skin "fuzzpanel" exists, so
// that the "compound" and "panel" forms are reached too. The result is copied
// deeply and re-timed onto the current time, as the repository hands nodes out,
// and updated for a few frames of a clock the harness steps, as the scene
// graph updates what it draws. The data folder holds one small texture,
// "/fuzz.png" (8 x 8), so that sprites and their frame animations are reached.
#include <SDL.h>
#include <SDL_image.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "core/BaseFile.h"
#include "core/Core.h"
#include "core/XMLLoader.h"
#include "engine/NodeCompound.h"
#include "engine/NodePrototype.h"
#include "engine/SceneNode.h"
#include "engine/SceneRepository.h"
#include "engine/Vector.h"
#include "platform/Clock.h"
#include "platform/Paths.h"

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

// The performance counter in milliseconds, moved only by the harness.
class SteppedClock : public platform::PerformanceClock {
public:
    int64_t Counter() override { return ticks_; }
    int64_t Frequency() override { return 1000; }
    void Sleep(uint32_t) override {}
    void Step(int64_t ms) { ticks_ += ms; }

private:
    int64_t ticks_ = 0;
};

// The clock in place of the real counter, the core's timers reading it, and a
// data folder with the texture.
struct Harness {
    Harness() : seam(clock)
    {
        // Particle sounds open no real audio device.
        ::setenv("SDL_AUDIODRIVER", "dummy", 0);
        Core& core = *Singleton<Core>::Instance();
        for (const TimerPtr& timer : {core.GetSystemTimer(), core.GetGameTimer()}) timer->SetRunning(true);
        char name[] = "/tmp/fuzz-node-xml-XXXXXX";
        folder = ::mkdtemp(name);
        if (SDL_Surface* sheet = SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_ARGB8888)) {
            SDL_FillRect(sheet, nullptr, 0xFF808080u);
            IMG_SavePNG(sheet, (folder + "/fuzz.png").c_str());
            SDL_FreeSurface(sheet);
        }
        DataRoot = platform::FromNative(folder);
    }
    ~Harness()
    {
        ::unlink((folder + "/fuzz.png").c_str());
        ::rmdir(folder.c_str());
    }
    void Step(int64_t ms)
    {
        clock.Step(ms);
        Core& core = *Singleton<Core>::Instance();
        core.GetSystemTimer()->Update();
        core.GetGameTimer()->Update();
    }
    SteppedClock clock;
    platform::ScopedSeam<platform::PerformanceClock> seam;
    std::string folder;
};

// Spawners of larger bursts are left alone: a burst of millions of copies of
// a subtree only costs time.
constexpr int32_t kBurstLimit = 16;

// One frame as the scene graph runs it over the tree: every living node (and
// every spawner) updated once, on a snapshot, since updates add and drop nodes.
void UpdateTree(const IntrusivePtr<SceneNode>& root)
{
    std::vector<HierarchyNodePtr> nodes{root};
    if (IntrusivePtr<HierarchyNode::Attachment> all = root->EnumerateAttachments())
        nodes.insert(nodes.end(), all->nodes.begin(), all->nodes.end());
    for (const HierarchyNodePtr& node : nodes) {
        if (node->IsSpawner() && node->GetPrototype()->count > kBurstLimit) continue;
        if (node->IsAlive() || node->IsSpawner()) node->Update();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Harness harness;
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
    if (!copy->IsSpawner()) copy->ShiftTime(copy->Now(), true);
    for (int64_t step : {1, 16, 250, 5000}) {
        harness.Step(step);
        UpdateTree(copy);
    }

    repository.ClearCompounds();
    repository.ClearPanels();
    return 0;
}
