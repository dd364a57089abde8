// The scene repository's cost per node file: reading, parsing and building a
// file of 500 textured, keyframed nodes (LoadNodeFromFile, the work of a
// template's first request), and the deep copy every later request costs
// (GetNode, and GetNode re-timed to now). Medians of many runs, in ms.
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/SceneNode.h"
#include "engine/SceneRepository.h"
#include "tools/benchmark_support/Counts.h"

namespace {

constexpr int kGroups = 20;
constexpr int kPerGroup = 24;  // 1 root + 20 groups + 20 × 24 leaves = 501 nodes

// Writes a 32 × 32 PNG of one opaque or translucent colour, given as ARGB.
void WriteTexture(const std::filesystem::path& path, uint32_t argb)
{
    // SDL wraps this buffer without copying it, so the vector must outlive the surface. The pitch
    // of 128 is 32 pixels × 4 bytes and has to change with the width or the format.
    std::vector<uint32_t> pixels(32 * 32, argb);
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), 32, 32, 32, 128, SDL_PIXELFORMAT_ARGB8888);
    IMG_SavePNG(s, path.c_str());
    SDL_FreeSurface(s);
}

// A root, 20 groups on their own layers and 24 leaves in each: textures from a
// set of four, meshes, positions, colours and two keyframes on every leaf.
std::string NodeFile()
{
    std::string xml = "<node>\n";
    for (int g = 0; g < kGroups; ++g) {
        // Groups stand 40 apart, from x = -400 for g = 0 to 360 for g = 19. The node stays open
        // here so that the leaves nest in it.
        xml += "  <node><layer>" + std::to_string(g % 4) + "</layer><position><x>" + std::to_string(g * 40 - 400) +
               "</x></position>\n";
        for (int i = 0; i < kPerGroup; ++i) {
            const std::string y = std::to_string(i * 20 - 240);
            // Adding g shifts the texture order by one per group: group 0 starts with t0, group 1
            // with t1. The z value cycles from 0.0 to 0.9, so leaf 13 gets 0.3.
            xml += "    <node><texture>/bench/t" + std::to_string((g + i) % 4) +
                   ".png</texture><mesh width=\"32\" height=\"32\" color=\"0xFF80C0FF\"/>"
                   "<position><x>%0.01</x><y>" + y + "</y><z>0." + std::to_string(i % 10) +
                   "</z></position><keyframe><time>0</time><rotation>0</rotation><color>0xFFFFFFFF</color>"
                   "</keyframe><keyframe><time>1000</time><rotation>3.14</rotation><color>0x80FFFFFF</color>"
                   "</keyframe></node>\n";
        }
        xml += "  </node>\n";
    }
    return xml + "</node>\n";
}

// Counts the node itself plus, by recursion, its whole subtree. A childless node may have a null
// child list, hence the check.
size_t CountNodes(const HierarchyNode& node)
{
    size_t n = 1;
    if (node.GetChildren())
        for (const HierarchyNodePtr& child : node.GetChildren()->nodes) n += CountNodes(*child);
    return n;
}

// Times each run on its own, so a few slow outliers hardly move the result. runs must be at least
// 1, since an empty list has no middle element.
double MedianMs(int runs, const std::function<void()>& work)
{
    std::vector<double> times;
    times.reserve(runs);
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    // For an even count this is the upper of the two middle values: with 50 runs, index 25, the
    // 26th smallest.
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    int loads = 50;
    int copies = 200;
    // Comes before any file is written, so rejected arguments leave the temporary folder
    // untouched.
    if (!benchmark_support::ReadCounts(argc, argv, "node_benchmark", {{"loads", loads}, {"copies", copies}}))
        return benchmark_support::kUsageStatus;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "qv_node_benchmark";
    // Folders left by an earlier run are accepted, and the files in them are overwritten.
    std::filesystem::create_directories(folder / "data" / "bench");
    std::filesystem::current_path(folder);
    // The shift never clears the alpha bits, so each texture is opaque: t = 1 gives 0xFF001000, t
    // = 2 gives 0xFF040000.
    for (int t = 0; t < 4; ++t) WriteTexture(folder / "data" / "bench" / ("t" + std::to_string(t) + ".png"),
                                             0xFF000000u | (0x40u << (t * 6)));
    const std::string xml = NodeFile();
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the first load reads it.
    std::ofstream(folder / "data" / "bench" / "scene.xml") << xml;

    SceneRepository& repository = *Singleton<SceneRepository>::Instance();
    // An untimed load: it proves the file usable, supplies the tree to count and keeps first-time
    // costs out of the samples.
    IntrusivePtr<SceneNode> first = repository.LoadNodeFromFile("/bench/scene.xml", IntrusivePtr<SceneNode>());
    if (!first) {
        std::fprintf(stderr, "the node file did not load\n");
        return 1;
    }
    const size_t nodes = CountNodes(*first);

    const double loadMs = MedianMs(loads, [&] {
        // The pointer is released inside the lambda, so dropping the node counts towards the
        // measured time.
        IntrusivePtr<SceneNode> node = repository.LoadNodeFromFile("/bench/scene.xml", IntrusivePtr<SceneNode>());
        if (!node) std::abort();
    });
    // Requests the template once outside the timing, so that the samples below measure copies and
    // not the first load.
    repository.GetNodeTemplate("/bench/scene.xml");
    const double copyMs = MedianMs(copies, [&] {
        IntrusivePtr<SceneNode> node = repository.GetNode("/bench/scene.xml");
        if (!node) std::abort();
    });
    // Same template and run count as the plain copy, so the difference between the two medians is
    // the cost of re-timing.
    const double retimedMs = MedianMs(copies, [&] {
        IntrusivePtr<SceneNode> node = repository.GetNode("/bench/scene.xml", 10000);
        if (!node) std::abort();
    });
    std::printf("node file: %zu nodes, %zu bytes\n", nodes, xml.size());
    std::printf("load (read, parse, build), median of %d: %.3f ms\n", loads, loadMs);
    std::printf("GetNode copy, median of %d: %.3f ms\n", copies, copyMs);
    std::printf("GetNode copy re-timed, median of %d: %.3f ms\n", copies, retimedMs);
    return 0;
}
