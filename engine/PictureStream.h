#pragma once
// A memory stream for the picture decoders. A read past the end returns the
// whole objects it could read, as any stream does, and fills the rest of the
// caller's buffer with zeros: the PNG reader ignores what a read returns and
// would otherwise parse what its buffer held before (the last chunk's header,
// again and again), while zeros are no chunk at all and end its read with an
// error. The JPEG reader sees the short count and ends the image there.
#include <cstddef>
#include <cstdint>

struct SDL_RWops;

// Reads size bytes at data, which must outlive the stream; SDL_RWclose frees it.
SDL_RWops* OpenPictureStream(const uint8_t* data, size_t size);
