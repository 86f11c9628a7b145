/*
 * Allocates and frees one host image through the world suite, which each operation acquires for
 * itself. The constructor only reads the template's pixel format; width and height start at 0 and
 * must be set before Init. The initialised flag, set once the host has succeeded, decides whether
 * the destructor disposes of the world.
 */
#include "VH_EffectWorld.h"

#include "DebugLog.h"
#include "ScopedSuite.h"

VH_EffectWorld::VH_EffectWorld(PF_InData *in, const PF_EffectWorld &templateWorld)
    : inData(in),
      effectRef(in->effect_ref),
      world{},
      initialised(false),
      pixelFormat(PF_PixelFormat_INVALID),
      width(0),
      height(0) {
    ScopedSuite<PF_WorldSuite2> worldSuite(inData->pica_basicP);
    worldSuite->PF_GetPixelFormat(&templateWorld, &pixelFormat);
}

PF_Err VH_EffectWorld::Init() {
    ScopedSuite<PF_WorldSuite2> worldSuite(inData->pica_basicP);
    if (initialised) {
        DebugLog() << "Error: tried to init already initialised VH_EffectWorld" << std::endl;
        return PF_Err_NONE;
    }
    // Negative sizes are refused too: the host must never be asked for one.
    if (width <= 0 || height <= 0) {
        DebugLog() << "Error initialising world, invalid dims: " << width << " " << height << std::endl;
        return PF_Err_NONE;
    }
    const PF_Err err = worldSuite->PF_NewWorld(effectRef, width, height, true, pixelFormat, &world);
    if (err != PF_Err_NONE) {
        world = PF_EffectWorld{};
        throw err;
    }
    initialised = true;
    return PF_Err_NONE;
}

VH_EffectWorld::~VH_EffectWorld() {
    // A destructor must not throw, so a refused suite is tested for here instead of being raised.
    ScopedSuite<PF_WorldSuite2> worldSuite(inData->pica_basicP, std::nothrow);
    if (!worldSuite) return;
    if (initialised) worldSuite->PF_DisposeWorld(effectRef, &world);
}
