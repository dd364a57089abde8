#pragma once
// JPEG pictures decoded from memory through the JPEG library, within a decode
// budget: the library's progress monitor, called through every scan and
// every output row, stops the decode once the budget is spent, and a stopped
// decode gives no picture. Grey, YCbCr and RGB pictures come out as the
// library converts them to RGB; CMYK and YCCK ones are converted here (see
// CmykToRgb); pictures of other colour spaces are refused. A file cut short
// ends where its data does, the rest of the picture grey, as the library
// does it.
#include <cstddef>
#include <cstdint>

struct SDL_Surface;
class DecodeBudget;

class JpegDecoder {
public:
    // An RGB24 surface of the picture, or null with SDL's error set (and the
    // budget spent when that stopped it).
    static SDL_Surface* Decode(const uint8_t* data, size_t size, DecodeBudget& budget);

    // One CMYK sample set to RGB. The inks are fractions c = C / 255 and so
    // on; each colour is what its ink and the black leave of the light:
    // R = 255 (1 - c)(1 - k), G = 255 (1 - m)(1 - k), B = 255 (1 - y)(1 - k),
    // rounded. A file with the Adobe marker stores every sample inverted
    // (255 - ink), as the programs that write that marker do, so there
    // R = C K / 255 from the stored samples; YCCK files always carry it.
    static void CmykToRgb(const uint8_t* cmyk, uint8_t* rgb, size_t pixels, bool adobeInverted);
};
