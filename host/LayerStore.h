// The layers the host gives the effect: the input layer (the layer the effect is applied to),
// the texture layer chosen by the texture "Layer" control (may be empty), both at full
// resolution, and the input layer's collapse-transformations switch. Registers
// "AEGP Layer Suite" 13, whose AEGP_GetLayerFlags reports AEGP_LayerFlag_COLLAPSE when the
// switch is on.
//
// Setting the layers in a test:
//   LayerStore &layers = host.Get<LayerStore>();
//   layers.SetInput(HostImage(100, 100, 8));  // also sets host.settings.width and height
//   layers.SetTexture(HostImage(64, 64, 8));  // an empty HostImage() means no texture layer
//   layers.SetCollapse(true);
//
// Faults: "AEGP_GetLayerFlags" (answers the fault's code, writes no flags).
#pragma once

#include <mutex>

#include "Host.h"
#include "HostImage.h"

class LayerStore : public HostComponent {
public:
    explicit LayerStore(Host &host);

    void SetInput(HostImage image);
    void SetTexture(HostImage image);
    void SetCollapse(bool on);

    bool Collapse() const;

    // The layer behind a layer parameter index: 0 the input, any other the texture; valid
    // until the next Set call.
    HostImage &LayerAt(PF_ParamIndex index) { return index == 0 ? input : texture; }

private:
    static A_Err GetLayerFlags(AEGP_LayerH layerH, AEGP_LayerFlags *layer_flagsP);

    Host &host;
    AEGP_LayerSuite13 table;
    HostImage input;
    HostImage texture;
    mutable std::mutex mutex;
    bool collapse = false;
};
