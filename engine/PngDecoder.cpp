#include "engine/PngDecoder.h"

#include <SDL.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "engine/DecodeBudget.h"
#include "engine/PictureCost.h"

namespace {

// What one decode holds between libpng's callbacks. libpng's errors jump back
// to Decode: nothing here has a destructor to skip.
struct PngDecode {
    DecodeBudget* budget = nullptr;
    SDL_Surface* surface = nullptr;
    int lastPass = 0;              // 6 for an interlaced picture
    bool lastRowDelivered = false;  // the last row of the last pass came
    bool ended = false;
    bool stopped = false;  // the budget was spent
    // libpng's message, copied: it may be formatted in a buffer on libpng's
    // own stack, gone once the error has jumped back.
    char error[256] = {};
};

PngDecode& Of(png_structp png) { return *static_cast<PngDecode*>(png_get_progressive_ptr(png)); }

void OnError(png_structp png, png_const_charp message)
{
    PngDecode& decode = *static_cast<PngDecode*>(png_get_error_ptr(png));
    std::snprintf(decode.error, sizeof decode.error, "%s", message ? message : "");
    png_longjmp(png, 1);
}

// "Extra compressed data in IDAT" and the like: the picture is still whole.
void OnWarning(png_structp, png_const_charp) {}

void OnInfo(png_structp png, png_infop info)
{
    png_uint_32 width = 0, height = 0;
    int depth = 0, colourType = 0;
    int interlace = PNG_INTERLACE_NONE;
    png_get_IHDR(png, info, &width, &height, &depth, &colourType, &interlace, nullptr, nullptr);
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
    decode.lastPass = interlace == PNG_INTERLACE_NONE ? 0 : 6;
    decode.surface = SDL_CreateRGBSurfaceWithFormat(0, static_cast<int>(width), static_cast<int>(height), 32,
                                                    SDL_PIXELFORMAT_RGBA32);
    if (!decode.surface) OnError(png, "no memory for the picture");
}

// Stops the decode once its budget is spent.
void CheckBudget(png_structp png, PngDecode& decode)
{
    if (!decode.budget->Spent()) return;
    decode.stopped = true;
    png_longjmp(png, 1);
}

void OnRow(png_structp png, png_bytep row, png_uint_32 rowNumber, int pass)
{
    PngDecode& decode = Of(png);
    // A small piece of compressed data may inflate to many rows.
    CheckBudget(png, decode);
    SDL_Surface* surface = decode.surface;
    if (!surface || rowNumber >= static_cast<png_uint_32>(surface->h)) return;
    // The image data may end, or turn invalid, before its last row: libpng
    // takes either for a warning, and the rows after it were never decoded.
    if (pass == decode.lastPass && rowNumber + 1 == static_cast<png_uint_32>(surface->h))
        decode.lastRowDelivered = true;
    // Interlaced passes bring no new pixels for some rows.
    if (!row) return;
    png_progressive_combine_row(png, static_cast<png_bytep>(surface->pixels) + rowNumber * surface->pitch, row);
}

void OnEnd(png_structp png, png_infop) { Of(png).ended = true; }

// Feeds the file to the reader a piece at a time, the budget checked between
// pieces; false when libpng gave up on it or the budget was spent. Image data
// goes in small pieces: inflating it is what can cost, and libpng inflates
// it as it comes; a piece of empty deflate blocks costs the inflater a table
// build every 12 bytes, about a microsecond, so one piece is well under a
// millisecond of work (and a piece that inflates to many rows is checked at
// each row). Every other chunk goes whole, up to a bound: libpng gathers such
// a chunk before it handles it, copying what it gathered at every piece.
constexpr size_t kImageDataPiece = 8192;
constexpr size_t kOtherPiece = size_t{1} << 20;
constexpr size_t kSignatureBytes = 8;

bool Feed(png_structp png, png_infop info, PngDecode& decode, const uint8_t* data, size_t size)
{
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_progressive_read_fn(png, &decode, OnInfo, OnRow, OnEnd);
    size_t chunkEnd = size < kSignatureBytes ? size : kSignatureBytes;
    bool imageData = false;
    for (size_t at = 0; at < size;) {
        if (at == chunkEnd) {
            // A chunk starts: its length, its type, its CRC.
            chunkEnd = size;
            imageData = false;
            if (size - at >= 8) {
                const uint64_t length = png_get_uint_32(data + at);
                imageData = std::memcmp(data + at + 4, "IDAT", 4) == 0;
                if (length + 12 < size - at) chunkEnd = at + 12 + static_cast<size_t>(length);
            }
        }
        CheckBudget(png, decode);
        const size_t bound = imageData ? kImageDataPiece : kOtherPiece;
        const size_t piece = chunkEnd - at < bound ? chunkEnd - at : bound;
        png_process_data(png, info, const_cast<png_bytep>(data + at), piece);
        at += piece;
    }
    return true;
}

}  // namespace

SDL_Surface* PngDecoder::Decode(const uint8_t* data, size_t size, DecodeBudget& budget)
{
    PngDecode decode;
    decode.budget = &budget;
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
    if (fed && decode.ended && decode.lastRowDelivered) return decode.surface;
    SDL_FreeSurface(decode.surface);
    if (decode.stopped)
        SDL_SetError("PngDecoder: the decode passed its budget (%lld ms of processor time, at most %lld)",
                     static_cast<long long>(budget.UsedMs()), static_cast<long long>(budget.LimitMs()));
    else if (!fed) SDL_SetError("PngDecoder: %s", decode.error);
    else if (decode.ended) SDL_SetError("PngDecoder: the image data ends before the picture's last row");
    else SDL_SetError("PngDecoder: the file ends before its picture does");
    return nullptr;
}
