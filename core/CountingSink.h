#pragma once
// A stream for answers nobody reads: every byte written is accepted and
// counted, none is kept, so an answer of any length costs no memory.
#include <cstdint>

#include "core/BaseFile.h"

class CountingSink : public BaseFile {
public:
    int32_t Write(const void*, int32_t count) override
    {
        if (count <= 0) return 0;
        counted_ += count;
        return count;
    }
    // Nothing is held: there is nothing to read back, and the size stays 0.
    int32_t Read(void*, int32_t) override { return 0; }
    int32_t Seek(int32_t, Origin) override { return 0; }
    int32_t GetSize() const override { return 0; }
    void SetSize(int32_t) override {}

    // All bytes written so far (past 2 GiB too).
    int64_t GetCounted() const { return counted_; }

private:
    int64_t counted_ = 0;
};
