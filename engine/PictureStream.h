#pragma once
// A memory stream for the JPEG decoder, the one picture reader that still
// reads through a stream (PNGs are decoded from memory, see PngDecoder.h). A
// read past the end returns the whole objects it could read, as any stream
// does, and fills the rest of the caller's buffer with zeros, so that no
// reader ever parses what its buffer held before; the JPEG reader sees the
// short count and ends the image there.
#include <cstddef>
#include <cstdint>

struct SDL_RWops;

// Reads size bytes at data, which must outlive the stream; SDL_RWclose frees it.
SDL_RWops* OpenPictureStream(const uint8_t* data, size_t size);
