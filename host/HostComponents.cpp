#include "ColorParamSuite.h"
#include "Host.h"
#include "ParamStore.h"

// One line per component; each installs its own suites and callbacks in its constructor.
std::vector<std::unique_ptr<HostComponent>> MakeHostComponents(Host &host) {
    std::vector<std::unique_ptr<HostComponent>> components;
    components.push_back(std::make_unique<ColorParamSuite>(host));
    components.push_back(std::make_unique<ParamStore>(host));
    return components;
}
