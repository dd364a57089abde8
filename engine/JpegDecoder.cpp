#include "engine/JpegDecoder.h"

#include <SDL.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

// The JPEG library's header needs size_t and FILE declared first.
#include <jpeglib.h>

#include "engine/DecodeBudget.h"

namespace {

// How the decode ended, as the jump back to Run says it.
enum Outcome : int { kDecoded = 0, kFailed = 1, kStopped = 2, kUnconverted = 3 };

struct JpegErrors {
    jpeg_error_mgr manager;  // first: the library hands this back as its err pointer
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

struct JpegProgress {
    jpeg_progress_mgr manager;  // first, as above
    DecodeBudget* budget;
    std::jmp_buf* jump;
};

// What one decode holds across the library's jumps: plain data only, nothing
// with a destructor to skip.
struct JpegDecode {
    jpeg_decompress_struct info;
    JpegErrors errors;
    JpegProgress progress;
    SDL_Surface* surface;
    uint8_t* cmykRow;
    int colourSpace;
};

[[noreturn]] void OnError(j_common_ptr info)
{
    JpegErrors* errors = reinterpret_cast<JpegErrors*>(info->err);
    (*info->err->format_message)(info, errors->message);
    std::longjmp(errors->jump, kFailed);
}

// Warnings (a file cut short, a scan out of the usual order) leave a picture.
void OnMessage(j_common_ptr, int) {}
void OnOutput(j_common_ptr) {}

void OnProgress(j_common_ptr info)
{
    JpegProgress* progress = reinterpret_cast<JpegProgress*>(info->progress);
    if (progress->budget->Spent()) std::longjmp(*progress->jump, kStopped);
}

int Run(JpegDecode& d, const uint8_t* data, size_t size)
{
    const int jumped = setjmp(d.errors.jump);
    if (jumped != 0) return jumped;
    jpeg_create_decompress(&d.info);
    d.info.progress = &d.progress.manager;
    jpeg_mem_src(&d.info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&d.info, TRUE);
    bool cmyk = false;
    d.colourSpace = d.info.jpeg_color_space;
    switch (d.info.jpeg_color_space) {
    case JCS_GRAYSCALE:
    case JCS_YCbCr:
    case JCS_RGB: d.info.out_color_space = JCS_RGB; break;
    // The library turns YCCK into the CMYK samples it was made from.
    case JCS_CMYK:
    case JCS_YCCK:
        d.info.out_color_space = JCS_CMYK;
        cmyk = true;
        break;
    default: return kUnconverted;
    }
    d.info.quantize_colors = FALSE;
    // A multi-scan picture is read whole here, under the progress monitor.
    jpeg_start_decompress(&d.info);
    const JDIMENSION width = d.info.output_width, height = d.info.output_height;
    d.surface = SDL_CreateRGBSurfaceWithFormat(0, static_cast<int>(width), static_cast<int>(height), 24,
                                               SDL_PIXELFORMAT_RGB24);
    if (!d.surface) return kFailed;
    if (cmyk) {
        d.cmykRow = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(width) * 4));
        if (!d.cmykRow) return kFailed;
    }
    const bool inverted = d.info.saw_Adobe_marker != 0;
    while (d.info.output_scanline < height) {
        uint8_t* out = static_cast<uint8_t*>(d.surface->pixels) +
                       static_cast<size_t>(d.info.output_scanline) * static_cast<size_t>(d.surface->pitch);
        JSAMPROW row = cmyk ? d.cmykRow : out;
        if (jpeg_read_scanlines(&d.info, &row, 1) != 1) return kFailed;
        if (cmyk) JpegDecoder::CmykToRgb(d.cmykRow, out, width, inverted);
    }
    // What follows the last row (markers up to the end) is not read: the picture is whole.
    return kDecoded;
}

}  // namespace

void JpegDecoder::CmykToRgb(const uint8_t* cmyk, uint8_t* rgb, size_t pixels, bool adobeInverted)
{
    for (size_t i = 0; i < pixels; ++i, cmyk += 4, rgb += 3) {
        // The light each ink and the black leave, as fractions of 255.
        const unsigned k = adobeInverted ? cmyk[3] : 255u - cmyk[3];
        for (int c = 0; c < 3; ++c) {
            const unsigned left = adobeInverted ? cmyk[c] : 255u - cmyk[c];
            rgb[c] = static_cast<uint8_t>((left * k + 127) / 255);
        }
    }
}

SDL_Surface* JpegDecoder::Decode(const uint8_t* data, size_t size, DecodeBudget& budget)
{
    JpegDecode d{};
    d.info.err = jpeg_std_error(&d.errors.manager);
    d.errors.manager.error_exit = OnError;
    d.errors.manager.emit_message = OnMessage;
    d.errors.manager.output_message = OnOutput;
    d.progress.manager.progress_monitor = OnProgress;
    d.progress.budget = &budget;
    d.progress.jump = &d.errors.jump;
    const int outcome = data && size > 0 ? Run(d, data, size) : kFailed;
    jpeg_destroy_decompress(&d.info);
    std::free(d.cmykRow);
    if (outcome == kDecoded) return d.surface;
    SDL_FreeSurface(d.surface);
    switch (outcome) {
    case kStopped:
        SDL_SetError("JpegDecoder: the decode passed its budget (%lld ms of processor time, at most %lld)",
                     static_cast<long long>(budget.UsedMs()), static_cast<long long>(budget.LimitMs()));
        break;
    case kUnconverted:
        SDL_SetError("JpegDecoder: a picture in colour space %d, which is not converted to RGB", d.colourSpace);
        break;
    default:
        if (!d.surface && !d.errors.message[0]) break;  // SDL's own error: no memory for the surface
        SDL_SetError("JpegDecoder: %s", d.errors.message[0] ? d.errors.message : "no memory for the picture");
        break;
    }
    return nullptr;
}
