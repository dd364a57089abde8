/*
 * Turns names into file contents, surfaces and cached textures. GetTexture makes a texture on the
 * first request for a path; the texture calls back through LoadSurface, which reads the file with
 * LoadResource and picks a decoder by the name. The same callback serves a texture that was
 * unloaded and is bound again, and the renderer set here is the one it uploads with. TickTextures
 * is the periodic pass that lets idle textures unload and counts them.
 */
#include "engine/VexaResourceManager.h"

#include <SDL.h>

#include <cstdlib>

#include "core/BaseFile.h"
#include "core/Log.h"
#include "engine/DDSLoader.h"
#include "engine/DecodeBudget.h"
#include "engine/JpegDecoder.h"
#include "engine/PngDecoder.h"
#include "platform/Paths.h"

VexaResourceManager::VexaResourceManager() { LOG_INFO << "VexaResourceManager::VexaResourceManager"; }

VexaResourceManager::~VexaResourceManager()
{
    // A texture still held elsewhere outlives the cache but loads nothing more.
    for (auto& entry : textures_) entry.second->DropSource();
    textures_.clear();
    LOG_INFO << "VexaResourceManager::~VexaResourceManager";
}

uint8_t* VexaResourceManager::LoadResource(const std::string& name, int32_t& size)
{
    // Set first so that each failing return below leaves a size of 0 beside the null.
    size = 0;
    const std::string path = NormalizePath(name);
    const platform::NativePath native = platform::ResolveNative(path);
    SDL_RWops* file = native.error ? nullptr : SDL_RWFromFile(native.path.c_str(), "rb");
    if (!file) {
        LOG_ERROR << "VexaResourceManager::LoadResource" << ": not found: " << path;
        return nullptr;
    }
    // SDL_RWsize gives a negative number on failure; the length test then leaves the buffer null,
    // and the read is never tried with that length.
    const Sint64 length = SDL_RWsize(file);
    uint8_t* buffer = nullptr;
    // Resources are held in memory whole; a file past 2 GB is not one.
    if (length > 0 && length <= INT32_MAX) buffer = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(length)));
    if (!buffer || SDL_RWread(file, buffer, 1, static_cast<size_t>(length)) != static_cast<size_t>(length)) {
        std::free(buffer);
        SDL_RWclose(file);
        LOG_ERROR << "VexaResourceManager::LoadResource" << ": failed: " << path;
        return nullptr;
    }
    SDL_RWclose(file);
    size = static_cast<int32_t>(length);
    return buffer;
}

void VexaResourceManager::FreeResource(uint8_t* buffer) { std::free(buffer); }

SDL_Surface* VexaResourceManager::load_surface(const std::string& name)
{
    // Each picture's read and decode within one budget of the thread's processor time.
    DecodeBudget budget;
    int32_t size = 0;
    uint8_t* data = LoadResource(name, size);
    if (!data) {
        LOG_ERROR << "VexaResourceManager::load_surface" << ": not found: " << name;
        return nullptr;
    }
    SDL_Surface* surface = nullptr;
    // Substring tests: a name holding both ".dds" and ".png" is read as DDS.
    if (name.find(".dds") != std::string::npos) {
        surface = DDSLoader::create_sdl_surface_from(data, size, name);
    } else {
        if (name.find(".png") != std::string::npos) {
            surface = PngDecoder::Decode(data, static_cast<size_t>(size), budget);
        } else if (name.find(".jpg") != std::string::npos) {
            surface = JpegDecoder::Decode(data, static_cast<size_t>(size), budget);
        }
        // A spent budget is logged apart from a real decoding failure. A name with none of the
        // known extensions also has no surface and ends in the error branch.
        if (!surface && budget.WasSpent())
            LOG_WARNING << "VexaResourceManager::load_surface: picture refused, its decode took more than its budget ("
                        << budget.UsedMs() << " ms of processor time, at most " << budget.LimitMs()
                        << "): " << name;
        else if (!surface)
            LOG_ERROR << "VexaResourceManager::load_surface" << ": unable to load: " << name
                      << ", error: " << SDL_GetError();
    }
    // The encoded bytes go before the surface is handed out, so no surface may point into them.
    FreeResource(data);
    return surface;
}

// The normalized path is the key, so different spellings of one path share a texture. A texture
// whose image failed to load is cached too, and later requests get it back without another read.
IntrusivePtr<VexaTexture> VexaResourceManager::GetTexture(const std::string& name)
{
    const std::string key = NormalizePath(name);
    auto found = textures_.find(key);
    if (found != textures_.end()) return found->second;
    IntrusivePtr<VexaTexture> texture(new VexaTexture(key, this));
    textures_[key] = texture;
    return texture;
}

void VexaResourceManager::SetRenderer(SDL_Renderer* renderer)
{
    if (renderer == renderer_) return;
    // This destroys textures of the old renderer, so the call must come while that renderer still
    // exists.
    for (auto& entry : textures_) entry.second->DestroyGpuTexture();
    renderer_ = renderer;
}

void VexaResourceManager::TickTextures()
{
    stats_ = TextureStats{};
    for (auto& entry : textures_) {
        VexaTexture& texture = *entry.second;
        ++stats_.total;
        if (!texture.IsLocked()) ++stats_.unlocked;
        // Textures that were already unloaded count as well, so the figure is how many are out of
        // memory now, not how many left in this pass.
        if (texture.UnloadIfIdle()) ++stats_.unloaded;
    }
}
