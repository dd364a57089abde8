#pragma once
// What the GUI benchmarks share: their data files written at start (a white
// texture, a font of 6 × 10 cells over it in the language's first slot, the
// transition's black) and the render hook that finishes every frame by
// reading one pixel back, so that a figure measures drawing, not queuing.
#include <SDL.h>
#include <SDL_image.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/Singleton.h"
#include "engine/QuadBatch.h"
#include "engine/SceneGraph.h"

namespace guibenchmark {

constexpr int kWidth = 945;
constexpr int kHeight = 500;

inline void WritePng(const std::filesystem::path& path, int w, int h, uint32_t argb)
{
    std::filesystem::create_directories(path.parent_path());
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h, argb);
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), w, h, 32, w * 4, SDL_PIXELFORMAT_ARGB8888);
    IMG_SavePNG(s, path.c_str());
    SDL_FreeSurface(s);
}

inline void WriteText(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

inline void WriteBaseData(const std::filesystem::path& data)
{
    WritePng(data / "white.png", 16, 16, 0xFFFFFFFFu);
    WritePng(data / "texture/effect/black.png", 8, 8, 0xFF000000u);
    std::string font = "<font height=\"10\"><texture>/white.png</texture>";
    for (int id = 32; id < 127; ++id)
        font += "<character id=\"" + std::to_string(id) + "\" width=\"6\" height=\"10\"/>";
    WriteText(data / "cells.xml", font + "</font>");
    WriteText(data / "language/english-1252.xml", "<hierarchy><font1>/cells.xml</font1></hierarchy>");
}

inline int64_t& FramesDrawn()
{
    static int64_t frames = 0;
    return frames;
}

// The render hook: draw, read one pixel back, present.
inline void RenderAndFinish()
{
    SceneGraph& graph = *Singleton<SceneGraph>::Instance();
    graph.BeginFrame();
    graph.Render();
    uint32_t pixel = 0;
    SDL_Rect one{kWidth / 2, kHeight / 2, 1, 1};
    FlushQuadBatch(true);
    SDL_RenderReadPixels(graph.GetEngine()->GetRenderer(), &one, SDL_PIXELFORMAT_ARGB8888, &pixel, 4);
    graph.EndFrame();
    ++FramesDrawn();
}

}  // namespace guibenchmark
