#pragma once
// Reads whole files of the data folder, decodes images into surfaces and keeps
// one texture per image name for the life of the program.
#include <cstdint>
#include <map>
#include <string>

#include "core/Counted.h"
#include "engine/VexaTexture.h"

struct SDL_Renderer;
struct SDL_Surface;

// The textures it makes load and upload themselves through it.
class VexaResourceManager : public TextureSource {
public:
    struct TextureStats {
        int32_t total = 0;
        int32_t unloaded = 0;
        int32_t unlocked = 0;
    };

    VexaResourceManager();
    ~VexaResourceManager();
    VexaResourceManager(const VexaResourceManager&) = delete;
    VexaResourceManager& operator=(const VexaResourceManager&) = delete;

    // The whole file in a buffer of its own (free it with FreeResource); null
    // when it cannot be read. An empty file counts as a failed read.
    uint8_t* LoadResource(const std::string& name, int32_t& size);
    void FreeResource(uint8_t* buffer);

    SDL_Surface* load_surface(const std::string& name);
    SDL_Surface* LoadSurface(const std::string& name) override { return load_surface(name); }
    // The renderer GPU textures are made with, or none. Changing it first gives
    // every texture's GPU side back (a renderer frees the textures made with it
    // when it is destroyed; the pixels stay and upload again on the next bind).
    void SetRenderer(SDL_Renderer* renderer);
    SDL_Renderer* GetRenderer() const override { return renderer_; }
    IntrusivePtr<VexaTexture> GetTexture(const std::string& name);
    void TickTextures();
    const TextureStats& GetTextureStats() const { return stats_; }
    size_t GetTextureCount() const { return textures_.size(); }

private:
    std::map<std::string, IntrusivePtr<VexaTexture>> textures_;
    TextureStats stats_;
    SDL_Renderer* renderer_ = nullptr;
};
