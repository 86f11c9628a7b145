// The renderer the module draws with is the Mesa that set-up installed: a context made through
// the stand-in names the upstream version of the installed libgl1-mesa-dri, and that version
// is one whose llvmpipe holds up under many contexts drawing at once (Mesa 22.3 crashes).
// A machine that silently kept the old driver fails here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "CommandOutput.h"
#include "GLTestFixture.h"

namespace {

constexpr int kFirstSoundMajor = 25;

// "1:25.0.7-2~bpo12+1" -> "25.0.7": without the epoch and the Debian revision.
std::string Upstream(std::string version) {
    const size_t colon = version.find(':');
    if (colon != std::string::npos) version.erase(0, colon + 1);
    const size_t dash = version.rfind('-');
    if (dash != std::string::npos) version.erase(dash);
    return version;
}

}  // namespace

TEST(DriverVersion, TheContextsRendererIsTheInstalledMesa) {
    if (std::system("command -v dpkg-query >/dev/null 2>&1") != 0) GTEST_SKIP() << "no dpkg-query on this machine";
    const std::string status = RunCommand("dpkg-query -W -f='${Status} ${Version}' libgl1-mesa-dri 2>/dev/null");
    const std::string prefix = "install ok installed ";
    ASSERT_EQ(status.rfind(prefix, 0), 0u) << "libgl1-mesa-dri is not installed; run scripts/setup";
    const std::string installed = status.substr(prefix.size());
    const std::string upstream = Upstream(installed);

    std::string version;
    gltest::OnRenderThread([&] {
        if (const GLubyte *v = glGetString(GL_VERSION)) version = reinterpret_cast<const char *>(v);
    });
    EXPECT_NE(version.find("Mesa " + upstream), std::string::npos)
        << "the context's GL_VERSION \"" << version << "\" is not the installed libgl1-mesa-dri " << installed;
    EXPECT_GE(std::atoi(upstream.c_str()), kFirstSoundMajor)
        << "Mesa " << upstream << " races in llvmpipe when several contexts draw at once; run scripts/setup";
}
