// Smart pre-render's helpers: the delete function of the block handed to the host, and the
// rectangle union the output rectangles are grown with.
#pragma once

#include "hostapi/HostAPI.h"

// Frees a PreRenderData block; the host calls it when it no longer needs the block.
void FreePreRenderData(void *block);

// dst := dst united with src. An empty dst becomes a copy of src (even an empty one); an
// empty src leaves dst as it is.
void UnionRect(const PF_LRect &src, PF_LRect &dst);
