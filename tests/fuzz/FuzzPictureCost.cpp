// The picture check on untrusted bytes, as a post's picture reaches it, and
// the decode the launcher starts on every picture the check passes: the file
// on disk, checked as the launcher checks it, then loaded through the engine's
// resource manager under a name of the kind the check read. A PNG the check
// refuses as cut short is decoded too: the decoder must end on it even so.
//   - The check ends on every input, and so does the decode, in time
//     proportional to the file and the picture (libFuzzer's -timeout catches
//     either running on). A PNG the check passes holds no more image data
//     than deflate makes of its rows, so its decode's time follows the
//     picture's size.
//   - The decoded picture is no larger than the header the check read.
//   - The heap's live bytes at their peak during the decode, counted from its
//     start (the file's buffer, the decoder's and the surface), stay within
//     the decode's own share of what the check charged (the file and the
//     decoder's buffers, decoderBytes, and the surface; not the texture and
//     its upload copy, which come after the decode) and the decoders' fixed
//     state.
#include <SDL.h>
#include <sanitizer/allocator_interface.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/BaseFile.h"
#include "engine/PictureCost.h"
#include "engine/VexaResourceManager.h"
#include "platform/Paths.h"

namespace {

// As the launcher bounds a post's picture.
constexpr uint32_t kMaxSide = 2048;
// The decoders' state that no picture's size changes: the libraries' own
// structures and tables, the inflater's window, the JPEG source's buffer
// (some 45 KiB for a PNG, 25 KiB for a JPEG).
constexpr int64_t kDecoderStateBytes = 128 * 1024;

// Live bytes allocated since the decode began (frees of older blocks count
// down); one thread decodes.
bool measuring = false;
int64_t live = 0;
int64_t peak = 0;

void OnMalloc(const volatile void*, size_t size)
{
    if (!measuring) return;
    live += static_cast<int64_t>(size);
    peak = std::max(peak, live);
}

void OnFree(const volatile void* block)
{
    if (!measuring || !block) return;
    live -= static_cast<int64_t>(__sanitizer_get_allocated_size(const_cast<const void*>(block)));
}

const char* ExtensionOf(PictureHeader::Kind kind)
{
    switch (kind) {
    case PictureHeader::Kind::kDds: return ".dds";
    case PictureHeader::Kind::kPng: return ".png";
    case PictureHeader::Kind::kJpeg: return ".jpg";
    case PictureHeader::Kind::kUnreadable: break;
    }
    return nullptr;
}

struct Harness {
    Harness()
    {
        char name[] = "/tmp/fuzz-picture-cost-XXXXXX";
        folder = ::mkdtemp(name);
        DataRoot = platform::FromNative(folder);
        __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);
    }
    ~Harness()
    {
        for (const char* extension : {".bin", ".dds", ".png", ".jpg"}) ::unlink((folder + "/picture" + extension).c_str());
        ::rmdir(folder.c_str());
    }
    std::string folder;
    VexaResourceManager resources;
};

bool WriteWhole(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    const bool written = std::fwrite(data, 1, size, out) == size;
    return std::fclose(out) == 0 && written;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Harness harness;
    if (size > 0x7FFFFFFF) return 0;
    const std::string checked = harness.folder + "/picture.bin";
    if (!WriteWhole(checked, data, size)) __builtin_trap();
    PictureCost cost;
    {
        File file;
        if (!file.Open(platform::FromNative(checked), File::kRead)) __builtin_trap();
        cost = PictureCost::Of(file, kMaxSide);
    }
    if (!cost.Fits() && cost.refusal != PictureCost::Refusal::kCutShort) return 0;
    if (cost.header.width == 0 || cost.header.height == 0 || cost.header.width > kMaxSide ||
        cost.header.height > kMaxSide)
        __builtin_trap();

    const std::string name = std::string("picture") + ExtensionOf(cost.header.kind);
    if (std::rename(checked.c_str(), (harness.folder + "/" + name).c_str()) != 0) __builtin_trap();
    live = peak = 0;
    measuring = true;
    SDL_Surface* surface = harness.resources.load_surface("/" + name);
    measuring = false;
    if (surface && (static_cast<uint32_t>(surface->w) > cost.header.width ||
                    static_cast<uint32_t>(surface->h) > cost.header.height)) {
        std::fprintf(stderr, "picture of %d x %d from a header of %u x %u\n", surface->w, surface->h,
                     cost.header.width, cost.header.height);
        __builtin_trap();
    }
    SDL_FreeSurface(surface);
    const uint64_t pixels = uint64_t{cost.header.width} * cost.header.height;
    int64_t charged = static_cast<int64_t>(cost.decoderBytes + pixels * PictureCost::kSurfaceBytesPerPixel);
    // A PNG cut short: the reader keeps the bytes of its unfinished chunk (at
    // most the file) while it waits for the rest, which never comes.
    if (cost.refusal == PictureCost::Refusal::kCutShort) charged += static_cast<int64_t>(size);
    if (peak > charged + kDecoderStateBytes) {
        std::fprintf(stderr, "decode peaked at %lld bytes, charged %lld (%u x %u, file %zu, decoder %llu)\n",
                     static_cast<long long>(peak), static_cast<long long>(charged),
                     cost.header.width, cost.header.height, size,
                     static_cast<unsigned long long>(cost.decoderBytes));
        __builtin_trap();
    }
    return 0;
}
