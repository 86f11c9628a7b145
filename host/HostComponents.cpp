/*
 * Builds the host's components in a fixed order. The host destroys them from the back and asks
 * them for leaks from the front, so moving a line changes both.
 */
#include "AegpSuites.h"
#include "ColorParamSuite.h"
#include "GlobalLifecycle.h"
#include "Host.h"
#include "ImageOps.h"
#include "LayerStore.h"
#include "ParamStore.h"
#include "PreRender.h"
#include "RenderRoad.h"
#include "TransferRect.h"
#include "WorldSuite.h"

// One line per component; each installs its own suites and callbacks in its constructor.
std::vector<std::unique_ptr<HostComponent>> MakeHostComponents(Host &host) {
    std::vector<std::unique_ptr<HostComponent>> components;
    components.push_back(std::make_unique<WorldSuite>(host));
    components.push_back(std::make_unique<ColorParamSuite>(host));
    components.push_back(std::make_unique<ParamStore>(host));
    components.push_back(std::make_unique<AegpSuites>(host));
    components.push_back(std::make_unique<ImageOps>(host));
    components.push_back(std::make_unique<TransferRect>(host));
    // The components above outlive this one, so their services still exist when its destructor
    // sends a late set-down; those below are gone by then.
    components.push_back(std::make_unique<GlobalLifecycle>(host));
    components.push_back(std::make_unique<LayerStore>(host));
    components.push_back(std::make_unique<PreRender>(host));
    components.push_back(std::make_unique<RenderRoad>(host));
    return components;
}
