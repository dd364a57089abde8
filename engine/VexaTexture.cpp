/*
 * Manages two copies of an image, the SDL surface and the GPU texture made from it, and restores
 * whichever is missing when it is needed. Bind goes through Load, which fetches the surface again
 * from the source or only repeats the upload. Load, uploads and unbind refresh lastUse_, against
 * which UnloadIfIdle measures idleness.
 */
#include "engine/VexaTexture.h"

#include <GL/gl.h>
#include <SDL.h>

#include "core/Log.h"
#include "engine/EngineTime.h"

bool TextureIdleUnloading = false;

VexaTexture::VexaTexture(const std::string& name, TextureSource* source) : source_(source), name_(name)
{
    if (source_) surface_ = source_->LoadSurface(name_);
    // A failed image and any DDS image start locked, which keeps UnloadIfIdle away from them.
    locked_ = !surface_ || name_.find(".dds") != std::string::npos;
    if (surface_) {
        // Stays true after Unload, and that is how Load knows the image can be read again; an
        // image that failed here is not retried.
        valid_ = true;
        CreateGpuTexture();
    }
}

VexaTexture::~VexaTexture() { Unload(); }

void VexaTexture::CreateGpuTexture()
{
    DestroyGpuTexture();
    if (!surface_) return;
    // Unload does not clear the size, so sprites can still ask for it while the pixels are gone.
    width_ = surface_->w;
    height_ = surface_->h;
    SDL_Renderer* renderer = source_ ? source_->GetRenderer() : nullptr;
    if (renderer) {
        // Surfaces without alpha (JPEG, RGB24) would become textures whose
        // unused byte reads as alpha 0 to our own blending; with an explicit
        // alpha channel they stay opaque.
        if (SDL_ISPIXELFORMAT_ALPHA(surface_->format->format)) {
            gpuTexture_ = SDL_CreateTextureFromSurface(renderer, surface_);
        } else if (SDL_Surface* opaque = SDL_ConvertSurfaceFormat(surface_, SDL_PIXELFORMAT_ARGB8888, 0)) {
            gpuTexture_ = SDL_CreateTextureFromSurface(renderer, opaque);
            SDL_FreeSurface(opaque);
        }
    }
    lastUse_ = SystemTimerNow();
}

void VexaTexture::DestroyGpuTexture()
{
    if (gpuTexture_) SDL_DestroyTexture(gpuTexture_);
    gpuTexture_ = nullptr;
}

void VexaTexture::Load()
{
    lastUse_ = SystemTimerNow();
    if (valid_ && !surface_ && source_) {
        Unload();
        surface_ = source_->LoadSurface(name_);
        CreateGpuTexture();
    } else if (surface_ && !gpuTexture_) {
        // The GPU side went with an earlier renderer; make it again.
        CreateGpuTexture();
    }
}

void VexaTexture::Unload()
{
    DestroyGpuTexture();
    if (surface_) SDL_FreeSurface(surface_);
    surface_ = nullptr;
}

bool VexaTexture::UnloadIfIdle()
{
    if (!TextureIdleUnloading || !valid_ || locked_) return false;
    if (SystemTimerNow() - lastUse_ > TextureIdleLimit && surface_) Unload();
    return valid_ && !surface_;
}

void VexaTexture::set_locked(bool locked)
{
    // Loading comes with the lock because a locked texture is expected to hold its pixels.
    if (locked && !locked_) Load();
    locked_ = locked;
}

void VexaTexture::Bind(bool smooth)
{
    Load();
    // Nothing is bound in this case, and the GL state stays as it was.
    if (!gpuTexture_) return;
    float scaleU = 1.0f, scaleV = 1.0f;
    SDL_GL_BindTexture(gpuTexture_, &scaleU, &scaleV);
    // Sprites address whole textures from 0 to 1; a driver that gives SDL only
    // rectangle or padded textures would need other coordinates.
    static bool scaleReported = false;
    if ((scaleU != 1.0f || scaleV != 1.0f) && !scaleReported) {
        scaleReported = true;
        LOG_WARNING << "VexaTexture::Bind" << ": texture coordinates are scaled: " << name_;
    }
    // These settings belong to the bound texture object, so they must follow the bind, and a
    // texture made anew needs them again.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    const GLint filter = smooth ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
}

void VexaTexture::unbind()
{
    if (gpuTexture_) SDL_GL_UnbindTexture(gpuTexture_);
    lastUse_ = SystemTimerNow();
}
