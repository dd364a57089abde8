// The DDS loader on untrusted bytes: image files arrive with the game's data.
// Headers claiming more than 4096 pixels a side are skipped here: the loader
// makes such surfaces as asked, and the fuzzer would only measure memory.
#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/DDSLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0x7FFFFFFF) return 0;
    if (size >= 20) {
        uint32_t height = 0, width = 0;
        std::memcpy(&height, data + 12, 4);
        std::memcpy(&width, data + 16, 4);
        if (width > 4096 || height > 4096) return 0;
    }
    DDSInfo info;
    DDSLoader::ParseHeader(data, static_cast<int32_t>(size), info);
    if (info.data.size() > size) __builtin_trap();
    SDL_Surface* surface = DDSLoader::create_sdl_surface_from(data, static_cast<int32_t>(size), "fuzz.dds");
    if (surface) {
        if (surface->w != info.width || surface->h != info.height) __builtin_trap();
        SDL_FreeSurface(surface);
    }
    return 0;
}
