#include "tests/engine/DecodeMeters.h"

#include <dlfcn.h>
#include <zlib.h>

#include <algorithm>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer allocator's own calls (GCC installs no header for them).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, size_t),
                                                         void (*onFree)(const volatile void*));
extern "C" size_t __sanitizer_get_allocated_size(const volatile void* block);
#define QV_HEAP_HOOKS 1
#endif

namespace {

bool measuring = false;
uint64_t inflated = 0;
int64_t live = 0;
int64_t peak = 0;

using InflateFunction = int (*)(z_streamp, int);

InflateFunction RealInflate()
{
    static const InflateFunction real = reinterpret_cast<InflateFunction>(::dlsym(RTLD_NEXT, "inflate"));
    return real;
}

#ifdef QV_HEAP_HOOKS
void OnMalloc(const volatile void*, size_t size)
{
    if (!measuring) return;
    live += static_cast<int64_t>(size);
    peak = std::max(peak, live);
}

void OnFree(const volatile void* block)
{
    if (!measuring || !block) return;
    live -= static_cast<int64_t>(__sanitizer_get_allocated_size(block));
}
#endif

}  // namespace

// Stands in for zlib's own inflate in the whole process (the executable's
// symbol comes first for every library), counts what it hands out and calls
// zlib's.
extern "C" int inflate(z_streamp stream, int flush)
{
    if (measuring && inflated > enginetest::DecodeMeters::kInflateCap) return Z_STREAM_ERROR;
    const uLong before = stream->total_out;
    const int result = RealInflate()(stream, flush);
    if (measuring) inflated += stream->total_out - before;
    return result;
}

namespace enginetest {

void DecodeMeters::Start()
{
#ifdef QV_HEAP_HOOKS
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
    (void)installed;
#endif
    inflated = 0;
    live = peak = 0;
    measuring = true;
}

void DecodeMeters::Stop() { measuring = false; }

uint64_t DecodeMeters::InflatedBytes() { return inflated; }

int64_t DecodeMeters::HeapPeakBytes()
{
#ifdef QV_HEAP_HOOKS
    return peak;
#else
    return -1;
#endif
}

}  // namespace enginetest
