/*
 * Converts a parameter's 8-bit colour to floats and offers this to effects through a registered
 * suite table. The fault switch is asked before the arguments are checked.
 */
#include "ColorParamSuite.h"

#include "Guarded.h"

ColorParamSuite::ColorParamSuite(Host &host) {
    table = PF_ColorParamSuite1{&Guarded<&GetFloatingPointColorFromColorDef>::Call};
    host.Suites().Register(kPFColorParamSuite, kPFColorParamSuiteVersion1, &table);
}

PF_Err ColorParamSuite::GetFloatingPointColorFromColorDef(PF_ProgPtr, const PF_ParamDef *color_param,
                                                          PF_PixelFloat *floatColor) {
    if (PF_Err err = Host::Current().Fault().Check("PF_GetFloatingPointColorFromColorDef")) return err;
    if (!color_param || !floatColor) return PF_Err_BAD_CALLBACK_PARAM;
    // The float pixel is filled alpha first, then red, green and blue; a channel of 51 becomes 0.2
    // and 255 becomes 1.
    const PF_Pixel &c = color_param->u.cd.value;
    *floatColor = PF_PixelFloat{c.alpha / 255.0f, c.red / 255.0f, c.green / 255.0f, c.blue / 255.0f};
    return PF_Err_NONE;
}
