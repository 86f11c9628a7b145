/*
 * Keeps the two layer images and the collapse switch, and answers the effect's layer-flags
 * callback from the switch. Only the switch is locked, so no image may be replaced while another
 * thread is using it.
 */
#include "LayerStore.h"

#include "Guarded.h"

LayerStore::LayerStore(Host &host) : host(host) {
    table = AEGP_LayerSuite13{&Guarded<&GetLayerFlags>::Call};
    host.Suites().Register(kAEGPLayerSuite, kAEGPLayerSuiteVersion13, &table);
}

void LayerStore::SetInput(HostImage image) {
    input = std::move(image);
    // The size comes from the stored image, since the argument has just been moved from.
    host.settings.width = input.Width();
    host.settings.height = input.Height();
}

void LayerStore::SetTexture(HostImage image) { texture = std::move(image); }

void LayerStore::SetCollapse(bool on) {
    std::lock_guard<std::mutex> lock(mutex);
    collapse = on;
}

bool LayerStore::Collapse() const {
    std::lock_guard<std::mutex> lock(mutex);
    return collapse;
}

A_Err LayerStore::GetLayerFlags(AEGP_LayerH layerH, AEGP_LayerFlags *layer_flagsP) {
    Host &host = Host::Current();
    // Checked before the arguments, so an injected fault wins over a null handle.
    if (const PF_Err err = host.Fault().Check("AEGP_GetLayerFlags")) return err;
    // The host has one layer carrying the effect; any handle it gave out names it.
    if (!layerH || !layer_flagsP) return PF_Err_BAD_CALLBACK_PARAM;
    AEGP_LayerFlags flags = AEGP_LayerFlag_VIDEO_ACTIVE | AEGP_LayerFlag_EFFECTS_ACTIVE;
    if (host.Get<LayerStore>().Collapse()) flags |= AEGP_LayerFlag_COLLAPSE;
    *layer_flagsP = flags;
    return PF_Err_NONE;
}
