/*
 * Wraps a caller's byte block in a read-only SDL stream. OpenPictureStream allocates a small state
 * record and hangs it on the SDL_RWops, where the callbacks find it again; closing frees both but
 * not the bytes.
 */
#include "engine/PictureStream.h"

#include <SDL.h>

#include <cstring>
#include <new>

namespace {

struct Stream {
    const uint8_t* data;
    Sint64 size;
    Sint64 at;
};

Stream& Of(SDL_RWops* rw) { return *static_cast<Stream*>(rw->hidden.unknown.data1); }

Sint64 StreamSize(SDL_RWops* rw) { return Of(rw).size; }

Sint64 StreamSeek(SDL_RWops* rw, Sint64 offset, int whence)
{
    Stream& s = Of(rw);
    // Both base and size - base stay within 0 to size, so comparing offset with them first keeps
    // the final sum from overflowing.
    Sint64 base = 0;
    switch (whence) {
    case RW_SEEK_SET: base = 0; break;
    case RW_SEEK_CUR: base = s.at; break;
    case RW_SEEK_END: base = s.size; break;
    default: return SDL_SetError("PictureStream: unknown seek origin");
    }
    // Clamped to the data, as SDL's own memory streams do.
    if (offset < -base) s.at = 0;
    else if (offset > s.size - base) s.at = s.size;
    else s.at = base + offset;
    return s.at;
}

size_t StreamRead(SDL_RWops* rw, void* out, size_t size, size_t count)
{
    Stream& s = Of(rw);
    if (size == 0 || count == 0) return 0;
    // Keeps size * count from wrapping to a small number.
    if (count > SIZE_MAX / size) return 0;
    const size_t wanted = size * count;
    const size_t left = static_cast<size_t>(s.size - s.at);
    const size_t copied = wanted < left ? wanted : left;
    std::memcpy(out, s.data + s.at, copied);
    std::memset(static_cast<uint8_t*>(out) + copied, 0, wanted - copied);
    // A partial object is consumed too: with 10 bytes left, three objects of 4 copy 10, zero 2,
    // return 2 and leave the position at the end.
    s.at += static_cast<Sint64>(copied);
    return copied / size;
}

size_t StreamWrite(SDL_RWops*, const void*, size_t, size_t)
{
    SDL_SetError("PictureStream: read only");
    return 0;
}

int StreamClose(SDL_RWops* rw)
{
    delete &Of(rw);
    SDL_FreeRW(rw);
    return 0;
}

}  // namespace

SDL_RWops* OpenPictureStream(const uint8_t* data, size_t size)
{
    if (!data || size > static_cast<size_t>(INT64_MAX)) return nullptr;
    Stream* stream = new (std::nothrow) Stream{data, static_cast<Sint64>(size), 0};
    SDL_RWops* rw = stream ? SDL_AllocRW() : nullptr;
    if (!rw) {
        // Harmless when stream is null, the case where its own allocation failed.
        delete stream;
        return nullptr;
    }
    rw->size = StreamSize;
    rw->seek = StreamSeek;
    rw->read = StreamRead;
    rw->write = StreamWrite;
    rw->close = StreamClose;
    rw->type = SDL_RWOPS_UNKNOWN;
    rw->hidden.unknown.data1 = stream;
    return rw;
}
