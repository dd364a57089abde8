// A 10000-glyph block with colour, gradient and shadow codes and an icon per
// line, wrapped at 400 pixels in the launcher's body font: the time of the wrap
// and of the block build, then glyphs drawn per second at 945 × 500, each frame
// finished by a one-pixel read-back (Mesa defers drawing until something waits).
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/BaseFile.h"
#include "core/Core.h"
#include "core/Singleton.h"
#include "engine/SceneGraph.h"
#include "engine/SceneNode.h"
#include "gui/GUIStyleManager.h"
#include "gui/LocaleManager.h"
#include "gui/MarkupNodes.h"
#include "gui/WordWrap.h"
#include "platform/Paths.h"
#include "tools/benchmark_support/Counts.h"
#include "tools/benchmark_support/ThemedWindow.h"

namespace {

constexpr int kWidth = 945;
constexpr int kHeight = 500;
constexpr size_t kGlyphs = 10000;

using Clock = std::chrono::steady_clock;
double Ms(Clock::time_point from) { return std::chrono::duration<double, std::milli>(Clock::now() - from).count(); }

// Sentences of plain words, a coloured word, a gradient, a shadowed word and an
// icon, repeated until the text holds the glyph count (codes not counted).
std::string MakeText(size_t& glyphs)
{
    const char* const pieces[] = {
        "The update checks every file ", "#{!0xFFFFC040}twice#{!} ", "before ",
        "#{!0xFFFF0000!0xFF00FF00!0xFF0000FF!0xFFFFFFFF}anything#{!} ", "is started, ", "#{~0}and#{~} ",
        "#{warning} ", "the game keeps running while it downloads. ",
    };
    std::string text;
    glyphs = 0;
    for (size_t i = 0; glyphs < kGlyphs; ++i) {
        const std::string piece = pieces[i % 8];
        text += piece;
        for (size_t c = 0; c < piece.size(); ++c) {
            if (piece.compare(c, 2, "#{") == 0) c = piece.find('}', c);
            else ++glyphs;
        }
        if (i % 8 == 7) text += "\n";
    }
    return text;
}

size_t CountNodes(const HierarchyNode& node)
{
    size_t count = 1;
    if (node.HasChildren())
        for (const auto& child : node.GetChildren()->nodes) count += CountNodes(*child);
    return count;
}

}  // namespace

int main(int argc, char** argv)
{
    int frames = 100;
    if (!benchmark_support::ReadCounts(argc, argv, "text_benchmark", {{"frames", frames}}))
        return benchmark_support::kUsageStatus;
    if (!benchmark_support::StartThemedWindow("qv_text_benchmark", kWidth, kHeight, QV_LAUNCHER_DATA)) return 1;
    SceneGraph& graph = *Singleton<SceneGraph>::Instance();

    size_t glyphs = 0;
    const std::string text = MakeText(glyphs);
    Clock::time_point start = Clock::now();
    const std::vector<std::string> lines = LayoutMarkupText(text, 400, 0);
    const double wrapMs = Ms(start);
    std::string wrapped;
    for (const std::string& line : lines) wrapped += line + "\n";

    IntrusivePtr<SceneNode> root(new SceneNode);
    start = Clock::now();
    CreateMarkupTextNode(wrapped, *root, 0, 0xFFFFFFFFu, -1, 0xFF000000u);
    const double buildMs = Ms(start);
    root->SetPosition(Vector3(-kWidth / 2 + 10, -kHeight / 2 + 10, 0), true);
    graph.AddNode(root.get(), true, true);

    int drawn = 0;
    start = Clock::now();
    for (int i = 0; i < frames; ++i) {
        Singleton<Core>::Instance()->GetSystemTimer()->Update();
        graph.Update();
        graph.BeginFrame();
        graph.Render();
        SDL_Rect one{kWidth / 2, kHeight / 2, 1, 1};
        uint32_t pixel = 0;
        SDL_RenderReadPixels(graph.GetEngine()->GetRenderer(), &one, SDL_PIXELFORMAT_ARGB8888, &pixel, 4);
        graph.EndFrame();
        ++drawn;
    }
    const double drawSeconds = Ms(start) / 1000.0;
    std::printf("text: %zu glyphs in %zu wrapped lines, %zu nodes\n", glyphs, lines.size(), CountNodes(*root));
    std::printf("LayoutMarkupText: %.2f ms, CreateMarkupTextNode: %.2f ms\n", wrapMs, buildMs);
    std::printf("drawing: %d frames, %.1f fps, %.0f glyphs per second\n", drawn, drawn / drawSeconds,
                static_cast<double>(glyphs) * drawn / drawSeconds);
    graph.RemoveNode(root.get(), true, true, false);
    return 0;
}
