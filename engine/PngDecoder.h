#pragma once
// PNG pictures decoded from memory through libpng's progressive reader, fed
// the file a piece at a time. It reads no byte past the data it is given (a file
// cut short ends without its rows, and without a picture), gives a picture
// only once its last row (of its last pass) has come, so that image data that
// ends early or turns invalid gives none, and stops inflating the image data
// at the end of the last row: what follows in the IDAT chunks is skipped, not
// inflated. libpng's own limits hold it to what the picture check charges:
// no side past kMaxSide, no chunk beside the picture kept (texts, palettes,
// profiles and unknown chunks are skipped unread, so nothing they hold is
// ever allocated), no chunk buffer past the bound of the chunks beside the
// picture. The decode stops, without a picture, once its budget is spent
// (checked between pieces and between rows).
#include <cstddef>
#include <cstdint>

struct SDL_Surface;
class DecodeBudget;

class PngDecoder {
public:
    // The longest side of a picture the engine decodes.
    static constexpr uint32_t kMaxSide = 2048;

    // An RGBA32 surface of the picture (every colour type and depth expanded
    // to 8-bit RGBA, transparency from tRNS), or null with SDL's error set
    // (and the budget spent when that stopped it).
    static SDL_Surface* Decode(const uint8_t* data, size_t size, DecodeBudget& budget);
};
