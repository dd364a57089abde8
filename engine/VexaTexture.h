#pragma once
// One image of the data folder: its pixels in main memory and the GPU texture
// made from them. Idle textures can drop both and load again on their next bind.
#include <cstdint>
#include <string>

#include "core/Counted.h"

struct SDL_Surface;
struct SDL_Texture;

// Off until the GUI's debug keys switch it on.
extern bool TextureIdleUnloading;
// System-timer milliseconds without a bind after which an idle texture unloads.
constexpr int64_t TextureIdleLimit = 10000;

class VexaTexture : public Counted {
public:
    explicit VexaTexture(const std::string& name);
    ~VexaTexture() override;
    VexaTexture(const VexaTexture&) = delete;
    VexaTexture& operator=(const VexaTexture&) = delete;

    void CreateGpuTexture();
    void DestroyGpuTexture();
    void Load();
    void Unload();
    // True when the texture is (now) unloaded and can come back.
    bool UnloadIfIdle();
    void set_locked(bool locked);

    void Bind(bool smooth);
    void unbind();

    int32_t GetWidth() const { return width_; }
    int32_t GetHeight() const { return height_; }
    bool HasSurface() const { return surface_ != nullptr; }
    bool HasGpuTexture() const { return gpuTexture_ != nullptr; }
    bool IsLocked() const { return locked_; }
    bool IsValid() const { return valid_; }
    int64_t GetLastUse() const { return lastUse_; }
    const std::string& GetName() const { return name_; }
    SDL_Surface* GetSurface() const { return surface_; }

    // Every live texture gives its GPU texture back; the renderer frees them all
    // when it is destroyed, so none may outlive it (the pixels stay).
    static void ReleaseAllGpuTextures();

private:
    SDL_Surface* surface_ = nullptr;
    SDL_Texture* gpuTexture_ = nullptr;
    int64_t lastUse_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
    bool valid_ = false;
    bool locked_ = false;
    std::string name_;
    // Links of the list of live textures.
    VexaTexture* prevLive_ = nullptr;
    VexaTexture* nextLive_ = nullptr;
};
