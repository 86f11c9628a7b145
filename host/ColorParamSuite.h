// "PF ColorParamSuite" 1: the floating-point form of a colour parameter, each 8-bit channel
// divided by 255.
//
// Faults: "PF_GetFloatingPointColorFromColorDef" (answers the fault's code, writes nothing).
#pragma once

#include "Host.h"
#include "hostapi/PF_Suites.h"

class ColorParamSuite : public HostComponent {
public:
    explicit ColorParamSuite(Host &host);

private:
    static PF_Err GetFloatingPointColorFromColorDef(PF_ProgPtr effect_ref,
                                                    const PF_ParamDef *color_param,
                                                    PF_PixelFloat *floatColor);

    PF_ColorParamSuite1 table;
};
