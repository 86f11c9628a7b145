/*
 * Walks the parameter table in order and gives the host one definition per row, so the row order
 * decides each parameter's index. The loop writes the members common to all types, and
 * FillTypeMembers those of the type's own union branch. The first host error ends the walk and
 * leaves num_params unset.
 */
#include <cstring>

#include "Commands.h"
#include "ParamTable.h"

namespace {

// Fills the members of the row's type; every byte not written here stays 0.
void FillTypeMembers(const ParamRow &row, PF_ParamDef &def) {
    switch (row.type) {
    case PF_Param_FLOAT_SLIDER:
        def.u.fs_d.value = row.dflt;
        def.u.fs_d.dephault = row.dflt;
        def.u.fs_d.valid_min = row.validMin;
        def.u.fs_d.valid_max = row.validMax;
        def.u.fs_d.slider_min = row.sliderMin;
        def.u.fs_d.slider_max = row.sliderMax;
        def.u.fs_d.precision = row.precision;
        def.u.fs_d.display_flags = row.displayFlags;
        def.u.fs_d.curve_tolerance = kCurveTolerance;
        break;
    case PF_Param_POPUP:
        // The row keeps the item number as a float; both casts cut it back, so 3.0f gives item 3.
        def.u.pd.value = A_long(row.dflt);
        def.u.pd.dephault = A_short(row.dflt);
        def.u.pd.num_choices = row.numChoices;
        def.u.pd.namesptr = row.items;
        break;
    case PF_Param_ANGLE:
        def.u.ad.value = kAngleDefault;
        def.u.ad.dephault = kAngleDefault;
        break;
    case PF_Param_COLOR:
        def.u.cd.value = kColorDefault;
        def.u.cd.dephault = kColorDefault;
        break;
    default:  // point at the layer's corner, layer none, groups: nothing to fill
        break;
    }
}

}  // namespace

PF_Err ParamsSetup(PF_InData *in_data, PF_OutData *out_data, PF_ParamDef *[], PF_LayerDef *) {
    PF_ParamDef def;
    for (const ParamRow &row : ParamTable()) {
        // One record serves all rows; without clearing it, a popup would inherit bytes of the
        // slider before it through the shared union.
        std::memset(&def, 0, sizeof def);
        def.param_type = row.type;
        if (row.name[0] != '\0') in_data->utils->ansi.strcpy(def.name, row.name);
        FillTypeMembers(row, def);
        def.flags = row.flags;
        def.uu.id = row.diskId;
        const PF_Err err = in_data->inter.add_param(in_data->effect_ref, -1, &def);
        if (err != PF_Err_NONE) return err;
    }
    // Includes the input layer: 47 rows added make 48.
    out_data->num_params = kParamCount;
    return PF_Err_NONE;
}
