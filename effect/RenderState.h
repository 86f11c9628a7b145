// Everything one smart render needs: the host's images and records, the values derived from
// the parameters, and the per-sample and per-level plans. Made zero by smart render, filled
// by it and by one planner, read by the pass sequences and by compositing.
#pragma once

#include <vector>

#include "PreRenderData.h"
#include "hostapi/HostAPI.h"

class HostSuiteSet;

// One shadow sample. Fields a shadow type does not use stay 0.
struct SamplePlan {
    A_long level{};          // Normal/Inner: index into RenderState::levelPlans; Radial: 0
    PF_FpLong softness{};    // Normal/Inner: eased softness (may be 0); Radial: whole blur >= 1
    PF_FpLong opacity{};
    PF_FpLong offsetX{};     // Normal/Inner only
    PF_FpLong offsetY{};
    PF_FpLong translateX{};  // Radial only: translation of the sample's composed transform
    PF_FpLong translateY{};
    PF_FpLong zoom{};        // Radial only
};

// One blur level of the Normal and Inner shadows.
struct LevelPlan {
    A_long width{};  // the level's padded image
    A_long height{};
    A_long scaledWidth{};  // its render targets at the "Resolution" scale
    A_long scaledHeight{};
};

struct RenderState {
    A_u_short bitDepth{};
    PF_EffectWorld *inputWorld{};
    PF_EffectWorld *paddedWorld{};  // Inner passes only
    PF_EffectWorld *outputWorld{};
    PF_EffectWorld *textureWorld{};  // null when the texture "Layer" is empty
    PF_FpShort sampleBlur{};         // scratch of the Normal passes
    PF_FpShort blurStride{};
    A_long blurSteps{};
    PreRenderData preRender{};
    PF_InData *inData{};
    HostSuiteSet *suites{};
    A_u_char levelInitFailed{};
    A_long shadowType{};  // 1 Normal, 2 Inner, 3 Radial
    PF_PixelFloat colourFloat{};
    PF_Pixel colour8{};
    A_long blendMode{};
    PF_FpLong opacityStart{};
    PF_FpLong opacityEnd{};
    A_long baseWidth{};
    A_long baseHeight{};
    A_long samples{};
    A_long levels{};
    std::vector<SamplePlan> samplePlans{};
    std::vector<LevelPlan> levelPlans{};
    PF_FpLong distance{};  // Radial: the zoom target
    PF_FpLong softness{};
    A_long easingMode{};  // 0 Ease In, 1 Ease In & Out
    PF_FpLong softnessEase{};
    PF_FpLong distanceEase{};
    PF_FpLong opacityEase{};
    PF_FpLong resolutionScale{};
    PF_FpLong offsetX{};
    PF_FpLong offsetY{};
    PF_FpLong offsetStepX{};
    PF_FpLong offsetStepY{};
    PF_FpLong originX{};
    PF_FpLong originY{};
    A_long radialPad{};
    A_long radialPadDouble{};
    PF_FpLong zoomStep{};
    PF_FpLong softnessStep{};
    A_u_char sourceOpacity{};  // 0 to 255 over the parameter's range
    PF_FpLong shadowOffsetX{};
    PF_FpLong shadowOffsetY{};
    PF_CompositeMode textureMode{};
    PF_FpLong textureStrength{};

    // Every field starts zero; the record owns its two arrays and is never copied.
    RenderState() = default;
    RenderState(const RenderState &) = delete;
    RenderState &operator=(const RenderState &) = delete;
};
