#include "engine/PngDecoder.h"

#include <SDL.h>
#include <png.h>

#include <csetjmp>

#include "engine/PictureCost.h"

namespace {

// What one decode holds between libpng's callbacks. libpng's errors jump back
// to Decode: nothing here has a destructor to skip.
struct PngDecode {
    SDL_Surface* surface;
    bool ended;
    const char* error;
};

PngDecode& Of(png_structp png) { return *static_cast<PngDecode*>(png_get_progressive_ptr(png)); }

void OnError(png_structp png, png_const_charp message)
{
    static_cast<PngDecode*>(png_get_error_ptr(png))->error = message;
    png_longjmp(png, 1);
}

// "Extra compressed data in IDAT" and the like: the picture is still whole.
void OnWarning(png_structp, png_const_charp) {}

void OnInfo(png_structp png, png_infop info)
{
    png_uint_32 width = 0, height = 0;
    int depth = 0, colourType = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colourType, nullptr, nullptr, nullptr);
    // Every layout becomes 8-bit RGBA.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_packing(png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    if ((colourType & PNG_COLOR_MASK_ALPHA) == 0 && !png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    PngDecode& decode = Of(png);
    decode.surface = SDL_CreateRGBSurfaceWithFormat(0, static_cast<int>(width), static_cast<int>(height), 32,
                                                    SDL_PIXELFORMAT_RGBA32);
    if (!decode.surface) OnError(png, "no memory for the picture");
}

void OnRow(png_structp png, png_bytep row, png_uint_32 rowNumber, int)
{
    SDL_Surface* surface = Of(png).surface;
    // Interlaced passes bring no new pixels for some rows.
    if (!row || !surface || rowNumber >= static_cast<png_uint_32>(surface->h)) return;
    png_progressive_combine_row(png, static_cast<png_bytep>(surface->pixels) + rowNumber * surface->pitch, row);
}

void OnEnd(png_structp png, png_infop) { Of(png).ended = true; }

// Feeds the file to the reader; false when libpng gave up on it.
bool Feed(png_structp png, png_infop info, PngDecode& decode, const uint8_t* data, size_t size)
{
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_progressive_read_fn(png, &decode, OnInfo, OnRow, OnEnd);
    png_process_data(png, info, const_cast<png_bytep>(data), size);
    return true;
}

}  // namespace

SDL_Surface* PngDecoder::Decode(const uint8_t* data, size_t size)
{
    PngDecode decode{nullptr, false, nullptr};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &decode, OnError, OnWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        SDL_SetError("PngDecoder: no memory for the reader");
        return nullptr;
    }
    png_set_user_limits(png, kMaxSide, kMaxSide);
    // Every chunk libpng would read into memory beside the picture is skipped
    // unread; what is left to buffer (PLTE, tRNS) is small, and a chunk past
    // the check's bound for chunks is an error, as the check refuses it.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_chunk_malloc_max(png, PictureCost::kMaxAncillaryBytes);
    png_set_chunk_cache_max(png, 1);
    const bool fed = Feed(png, info, decode, data, size);
    png_destroy_read_struct(&png, &info, nullptr);
    if (fed && decode.ended) return decode.surface;
    SDL_FreeSurface(decode.surface);
    SDL_SetError("PngDecoder: %s", decode.error ? decode.error : "the file ends before its picture does");
    return nullptr;
}
