#include "Host.h"

// One line per component; each installs its own suites and callbacks in its constructor.
std::vector<std::unique_ptr<HostComponent>> MakeHostComponents(Host &) {
    std::vector<std::unique_ptr<HostComponent>> components;
    return components;
}
