// A temporary host image the effect allocates itself: a size of its own in the pixel format
// of a template image, cleared by the host and disposed of with the object. The world suite
// is held only for the length of each operation.
#pragma once

#include "hostapi/HostAPI.h"

class VH_EffectWorld {
public:
    // Reads the template's pixel format; a refused world suite raises the integer 13.
    VH_EffectWorld(PF_InData *inData, const PF_EffectWorld &templateWorld);
    ~VH_EffectWorld();
    VH_EffectWorld(const VH_EffectWorld &) = delete;
    VH_EffectWorld &operator=(const VH_EffectWorld &) = delete;

    // Allocates width x height. Misuse is logged and answers 0; the host's own refusal is
    // raised as its error code.
    PF_Err Init();

    PF_InData *inData;
    PF_ProgPtr effectRef;
    PF_EffectWorld world;
    bool initialised;
    PF_PixelFormat pixelFormat;
    A_long width;
    A_long height;
};
