// The host's fault switches: a name is known when some service asks for it.
#include <gtest/gtest.h>

#include <string>

#include "RenderFixture.h"
#include "host/Faults.h"

using namespace renderfixture;

TEST(Faults, NamesAreKnownByWhatTheServicesAsk) {
    struct Row {
        const char *name;
        bool known;
    };
    const Row rows[] = {
        {"host_lock_handle", true},          {"host_lock_handel", false},
        {"checkout_param@10", true},         {"checkout_param@", false},
        {"checkout_param@ten", false},       {"checkout_layer_pixels:1", true},
        {"checkout_output:1", false},        {"suite:PF Handle Suite", true},
        {"suite:", false},                   {"", false},
    };
    for (const Row &row : rows) EXPECT_EQ(Faults::IsKnown(row.name), row.known) << row.name;
}

// Every switch that set-up, a frame of each shadow type and set-down ask for is known, so the
// list a user is shown stays whole.
TEST(Faults, EveryNameTheHostAsksForIsKnown) {
    ModuleHost m;
    m.Layer(Square(16, 16, 4, 4, 12, 12));
    m.Texture(Square(16, 16, 0, 0, 16, 16));
    for (const char *type : {"Normal", "Inner", "Radial"}) {
        m.Set({std::string("Shadow Type=") + type});
        ASSERT_EQ(m.Frame().renderErr, PF_Err_NONE) << type;
    }
    const std::vector<std::string> names = m.host.Fault().CheckedNames();
    EXPECT_GT(names.size(), 10u);
    for (const std::string &name : names) EXPECT_TRUE(Faults::IsKnown(name)) << name;
}
