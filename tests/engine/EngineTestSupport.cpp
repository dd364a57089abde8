/*
 * Builds what the engine tests feed on: a throwaway working folder, and picture files made byte by
 * byte. A ScratchFolder comes first, since it moves the process into its folder and hands out the
 * paths that the writers then fill. The DDS, PNG and JPEG makers return bytes whose headers need
 * not agree with the data behind them, which lets a test claim any size cheaply. The block packers
 * supply DXT data for MakeDds or for the decoders directly. The end of the code acts on the whole
 * test process, keeping leak reports readable.
 */
#include "EngineTestSupport.h"

#include <SDL.h>
#include <SDL_image.h>
#include <dlfcn.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace enginetest {
namespace {

// Lowest byte first: 0x11223344 becomes 44 33 22 11. It writes in place, so out must already hold
// at + 4 bytes.
void PutLE32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

// The working folder and the environment belong to the whole process, so nested objects must end
// in reverse order. path_ is used again after the move into it and therefore has to be absolute.
ScratchFolder::ScratchFolder()
{
    // Must be read before the move below, or the destructor would return to the scratch folder.
    previous_ = std::filesystem::current_path().string();
    std::filesystem::current_path(path_);
    std::filesystem::create_directories(path_ + "/data");
    // Nothing of the tests lands in the real user's folders.
    for (const char* variable : {"XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME",
                                 "XDG_CACHE_HOME"}) {
        const std::string folder = path_ + "/xdg/" + variable;
        std::filesystem::create_directories(folder);
        // Owner-only access is what the XDG rules demand of the runtime folder.
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
        setenv(variable, folder.c_str(), 1);
    }
}

ScratchFolder::~ScratchFolder()
{
    std::filesystem::current_path(previous_);
}

// Creates the parent folders but not the file. relative must not begin with a slash, because
// joining an absolute path would drop the scratch folder.
std::string ScratchFolder::DataFile(const std::string& relative) const
{
    std::filesystem::path p = std::filesystem::path(path_) / "data" / relative;
    std::filesystem::create_directories(p.parent_path());
    return p.string();
}

bool WritePng(const std::string& p, int32_t w, int32_t h, const std::vector<uint32_t>& px)
{
    return qvtest::WritePng(p, qvtest::Image{w, h, px});
}

bool WriteJpg(const std::string& p, int32_t w, int32_t h, const std::vector<uint32_t>& px)
{
    // SDL takes a writable pointer and the surface borrows these pixels, so the copy has to
    // outlive it. px must hold w × h entries.
    std::vector<uint32_t> copy = px;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(copy.data(), w, h, 32, w * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!surface) return false;
    const int rc = IMG_SaveJPG(surface, p.c_str(), 100);
    SDL_FreeSurface(surface);
    return rc == 0;
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The 128 bytes are the magic and a 124-byte header. Fields not set here stay zero, and neither
// the sizes nor linearSize are checked against data.
std::vector<uint8_t> MakeDds(const std::string& fourCC, uint32_t width, uint32_t height,
                             const std::vector<uint8_t>& data, uint32_t mipCount, uint32_t linearSize,
                             uint32_t rgbBitCount)
{
    // Sized whole up front: growing it by insert trips GCC 12's bounds warning at -O3.
    std::vector<uint8_t> out(128 + data.size(), 0);
    out[0] = 'D';
    out[1] = 'D';
    out[2] = 'S';
    out[3] = ' ';
    PutLE32(out, 4, 124);
    PutLE32(out, 12, height);
    PutLE32(out, 16, width);
    PutLE32(out, 20, linearSize);
    PutLE32(out, 28, mipCount);
    PutLE32(out, 76, 32);
    // At most four characters are used; an empty fourCC leaves the field zero, as the uncompressed
    // cases need.
    for (size_t i = 0; i < fourCC.size() && i < 4; ++i) out[84 + i] = static_cast<uint8_t>(fourCC[i]);
    PutLE32(out, 88, rgbBitCount);
    std::copy(data.begin(), data.end(), out.begin() + 128);
    return out;
}

namespace {

// Highest byte first, the order PNG uses; the space must already exist.
void PutBE32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

}  // namespace

// Sized up front, as MakeDds: growing by insert trips GCC 12's bounds warning at -O3.
void PutPngChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data)
{
    const size_t at = out.size();
    // 12 is the length, type and CRC at 4 bytes each, so an empty IEND still takes 12.
    out.resize(at + 12 + data.size());
    PutBE32(out, at, static_cast<uint32_t>(data.size()));
    std::copy(type, type + 4, out.begin() + static_cast<std::ptrdiff_t>(at + 4));
    std::copy(data.begin(), data.end(), out.begin() + static_cast<std::ptrdiff_t>(at + 8));
    // The CRC covers type and data but not the length field, hence the start at at + 4.
    PutBE32(out, at + 8 + data.size(),
            static_cast<uint32_t>(crc32(0, out.data() + at + 4, static_cast<uInt>(4 + data.size()))));
}

// The header claims height rows while the data holds one, so the cost grows with width only.
std::vector<uint8_t> MakeClaimingPng(uint32_t width, uint32_t height)
{
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr(13, 0);
    PutBE32(ihdr, 0, width);
    PutBE32(ihdr, 4, height);
    ihdr[8] = 8;  // 8 bits, RGBA (6), deflate, no filter, no interlace
    ihdr[9] = 6;
    PutPngChunk(out, "IHDR", ihdr);
    const std::vector<uint8_t> row(1 + static_cast<size_t>(width) * 4, 0);  // filter byte, then pixels
    uLongf packedSize = compressBound(static_cast<uLong>(row.size()));
    std::vector<uint8_t> packed(packedSize);
    compress2(packed.data(), &packedSize, row.data(), static_cast<uLong>(row.size()), Z_BEST_COMPRESSION);
    // compress2 has replaced the upper bound in packedSize with the real length; the unused tail
    // must not enter the chunk.
    packed.resize(packedSize);
    PutPngChunk(out, "IDAT", packed);
    PutPngChunk(out, "IEND", {});
    return out;
}

// A frame header between the start and end markers, with no scan. The 11 counts its own two bytes,
// and height precedes width.
std::vector<uint8_t> MakeClaimingJpeg(uint16_t width, uint16_t height)
{
    return {0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, static_cast<uint8_t>(height >> 8), static_cast<uint8_t>(height),
            static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(width), 1, 1, 0x11, 0, 0xFF, 0xD9};
}

// Parts aren't masked: above 31, 63 and 31 they would spill into their neighbours.
uint16_t Rgb565(uint32_t r5, uint32_t g6, uint32_t b5) { return static_cast<uint16_t>((r5 << 11) | (g6 << 5) | b5); }

std::vector<uint8_t> Dxt1Block(uint16_t c0, uint16_t c1, const int (&indices)[16])
{
    uint32_t bits = 0;
    // Texel 0 takes the lowest two bits, so a row of 0, 1, 2, 3 packs to 0xE4.
    for (int i = 0; i < 16; ++i) bits |= static_cast<uint32_t>(indices[i] & 3) << (2 * i);
    return {static_cast<uint8_t>(c0), static_cast<uint8_t>(c0 >> 8), static_cast<uint8_t>(c1),
            static_cast<uint8_t>(c1 >> 8), static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8),
            static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 24)};
}

std::vector<uint8_t> Dxt5Block(uint8_t a0, uint8_t a1, const int (&alphaIndices)[16], uint16_t c0, uint16_t c1,
                               const int (&indices)[16])
{
    // Sixteen indices of three bits fill 48 bits, too many for 32. Indices 0 to 7 pack to 88 C6
    // FA.
    uint64_t bits = 0;
    for (int i = 0; i < 16; ++i) bits |= static_cast<uint64_t>(alphaIndices[i] & 7) << (3 * i);
    std::vector<uint8_t> out = {a0, a1};
    for (int i = 0; i < 6; ++i) out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    std::vector<uint8_t> colour = Dxt1Block(c0, c1, indices);
    out.insert(out.end(), colour.begin(), colour.end());
    return out;
}

}  // namespace enginetest

// Mesa's drivers keep allocations until process exit and are unloaded before
// the leak check runs, which leaves their frames without a module to name.
// Pinning them keeps the frames named so that the suppressions below match
// them, and only them: leaks of our own code are still reported.
namespace {
// Its global object loads the libraries during static initialisation. A failed dlopen is ignored,
// so absent drivers do no harm.
struct PinGraphicsDrivers {
    PinGraphicsDrivers()
    {
        for (const char* lib : {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so",
                                "/usr/lib/x86_64-linux-gnu/dri/kms_swrast_dri.so", "libEGL_mesa.so.0",
                                "libGLX_mesa.so.0", "libLLVM-15.so.1"})
            dlopen(lib, RTLD_LAZY | RTLD_NODELETE);
    }
} pinGraphicsDrivers;
}  // namespace

// LeakSanitizer finds this function by its exact unmangled name and reads one pattern per line.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:swrast_dri.so\n"
           "leak:kms_swrast_dri.so\n"
           "leak:libEGL_mesa.so\n"
           "leak:libGLX_mesa.so\n"
           "leak:libLLVM-15.so\n"
           "leak:libgallium\n"
           // SDL's desktop-bus connection under X11 keeps a buffer to the end.
           "leak:libdbus-1.so\n";
}
