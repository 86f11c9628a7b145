/*
 * Fills the snapshot by checking out each parameter at the current time and checking it straight
 * back in, so no checkout is left open while the copy is used.
 */
#include "ParamSnapshot.h"

#include <cstring>

PF_Err TakeParamSnapshot(PF_InData *in_data, ParamSnapshot &snapshot) {
    std::memset(snapshot.data(), 0, sizeof(PF_ParamDef) * snapshot.size());
    for (int p = kStyleStart; p < kParamCount; ++p) {
        if (p == kTextureLayer) continue;  // its pixels come through the smart checkouts
        PF_ParamDef &entry = snapshot[p];
        PF_Err err = in_data->inter.checkout_param(in_data->effect_ref, p, in_data->current_time,
                                                   in_data->time_step, in_data->time_scale, &entry);
        // Stops at the first failure; the entries after it stay zero.
        if (err != PF_Err_NONE) return err;
        err = in_data->inter.checkin_param(in_data->effect_ref, &entry);
        if (err != PF_Err_NONE) return err;
    }
    return PF_Err_NONE;
}
