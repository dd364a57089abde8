#pragma once
// zlib deflate and inflate between two byte streams.
#include <cstdint>

#include "core/BaseFile.h"
#include "core/Counted.h"

// Deflates the whole source into the target with the given zlib level (-1 is
// zlib's default). Both streams are rewound first. 0, or a negative zlib code.
int DeflateStream(const IntrusivePtr<BaseFile>& source, const IntrusivePtr<BaseFile>& target, int level);

// Inflates the whole source into the target, both from their start. 0 once the
// compressed stream ends; -3 (Z_DATA_ERROR) when the source ends first or asks
// for a dictionary; zlib's data and memory errors as they come; -1 when the
// target takes fewer bytes than offered; -5 (Z_BUF_ERROR) when the output
// would pass outputLimit bytes, so that a small input cannot make us allocate
// without bound.
int InflateStream(const IntrusivePtr<BaseFile>& source, const IntrusivePtr<BaseFile>& target, int64_t outputLimit);
