#pragma once
// One image of the data folder: its pixels in main memory and the GPU texture
// made from them. Idle textures can drop both and load again on their next bind.
#include <cstdint>
#include <string>

#include "core/Counted.h"

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;

// Off until the GUI's debug keys switch it on.
extern bool TextureIdleUnloading;
// System-timer milliseconds without a bind after which an idle texture unloads.
constexpr int64_t TextureIdleLimit = 10000;

// What a texture needs from the one who makes it to load and upload itself:
// its pixels read from the data folder, and the renderer its GPU side is made
// with (none while there is no window).
class TextureSource {
public:
    // A new surface the caller owns, or null (the source logs why).
    virtual SDL_Surface* LoadSurface(const std::string& name) = 0;
    virtual SDL_Renderer* GetRenderer() const = 0;

protected:
    ~TextureSource() = default;
};

class VexaTexture : public Counted {
public:
    // Loads the image at once; the source must outlive the texture or be
    // dropped with DropSource first.
    VexaTexture(const std::string& name, TextureSource* source);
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

    // The source is going away: the texture keeps what it holds but can no
    // longer load or upload anything.
    void DropSource() { source_ = nullptr; }

private:
    TextureSource* source_ = nullptr;
    SDL_Surface* surface_ = nullptr;
    SDL_Texture* gpuTexture_ = nullptr;
    int64_t lastUse_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
    bool valid_ = false;
    bool locked_ = false;
    std::string name_;
};
