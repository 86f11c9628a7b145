/*
 * Finishes a frame by laying up to two layers onto rs.outputWorld in place. The texture goes
 * first, with its blend mode and strength, and the source image then goes in front at its own
 * opacity, so the order of the two transfers decides what covers what. CompositeLayers uses
 * whatever transfer mode rs.textureMode already holds; TextureTransferMode is the lookup from a
 * popup value to such a mode.
 */
#include "CompositeLayers.h"

#include <algorithm>
#include <array>

#include "HostSuiteSet.h"

namespace {

// The texture "Blend Mode" items, from popup value 1; separators take PF_Xfer_COPY.
constexpr std::array<PF_TransferMode, 15> kTextureTransferModes = {
    PF_Xfer_IN_FRONT,                 // 1 "Normal"
    PF_Xfer_COPY,                     // 2 separator
    PF_Xfer_MULTIPLY,                 // 3 "Multiply"
    PF_Xfer_COLOR_BURN,               // 4 "Color Burn"
    PF_Xfer_COPY,                     // 5 separator
    PF_Xfer_ADD,                      // 6 "Add"
    PF_Xfer_SCREEN,                   // 7 "Screen"
    PF_Xfer_COPY,                     // 8 separator
    PF_Xfer_OVERLAY,                  // 9 "Overlay"
    PF_Xfer_SOFT_LIGHT,               // 10 "Soft Light"
    PF_Xfer_COPY,                     // 11 separator
    PF_Xfer_MULTIPLY_ALPHA,           // 12 "Stencil Alpha"
    PF_Xfer_MULTIPLY_ALPHA_LUMA,      // 13 "Stencil Luma"
    PF_Xfer_MULTIPLY_NOT_ALPHA,       // 14 "Silhouette Alpha"
    PF_Xfer_MULTIPLY_NOT_ALPHA_LUMA,  // 15 "Silhouette Luma"
};

}  // namespace

PF_TransferMode TextureTransferMode(A_long popupValue) {
    // Popup values count from 1, so 3 reads index 2, Multiply. The range check has to come first:
    // 0 would otherwise turn into a huge unsigned index.
    if (popupValue < 1 || popupValue > A_long(kTextureTransferModes.size())) return PF_Xfer_COPY;
    return kTextureTransferModes[size_t(popupValue - 1)];
}

PF_Err CompositeLayers(PF_InData *inData, RenderState &rs, HostSuiteSet &suites) {
    PF_Err err = PF_Err_NONE;
    PF_EffectWorld *output = rs.outputWorld;

    if (rs.textureWorld) {
        const PF_EffectWorld *texture = rs.textureWorld;
        // A texture larger than the output is cut from its top-left corner.
        const PF_Rect source{0, 0, std::min(texture->width, output->width),
                             std::min(texture->height, output->height)};
        // The strength is a fraction from 0 to 1, cut rather than rounded to a byte: 0.5 gives
        // 127.5 and is stored as 127, while 1.0 gives 255.
        rs.textureMode.opacity = static_cast<A_u_char>(static_cast<A_long>(rs.textureStrength * 255.0));
        rs.textureMode.rgb_only = true;
        // The difference of the two origins is the place in the output: a texture at x = 10 on an
        // output at x = -5 lands at column 15.
        err = suites.Get<PF_WorldTransformSuite1>()->transfer_rect(
            inData->effect_ref, inData->quality, PF_MF_Alpha_PREMUL, inData->field, &source, texture,
            &rs.textureMode, nullptr, texture->origin_x - output->origin_x,
            texture->origin_y - output->origin_y, output);
    }

    if (rs.sourceOpacity >= 1 && err == PF_Err_NONE) {
        const PF_CompositeMode front{PF_Xfer_IN_FRONT, 0, rs.sourceOpacity, false, 0};
        const PF_Rect source = output->extent_hint;
        err = suites.Get<PF_WorldTransformSuite1>()->transfer_rect(
            inData->effect_ref, inData->quality, PF_MF_Alpha_PREMUL, inData->field, &source,
            rs.inputWorld, &front, nullptr, rs.inputWorld->origin_x - output->origin_x,
            rs.inputWorld->origin_y - output->origin_y, output);
    }
    return err;
}
