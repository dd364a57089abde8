#pragma once
// The picture benchmark's JPEG rows: pictures of noise at 2048 a side, each
// decoded through the resource manager, its time per MiB as a ratio to one
// plain read of the file and against the check's charge for it; then the cost
// of each unit the charge counts (an entropy-coded byte and a coefficient
// visit of each coding, a pixel), solved from pairs of those rows.
#include "engine/VexaResourceManager.h"
#include "tests/engine/EngineTestSupport.h"

namespace enginetest {

void MeasureJpegCharges(int turns, ScratchFolder& scratch, VexaResourceManager& resources);

}  // namespace enginetest
