// Where tbhost render -o writes: a regular file is replaced whole through a temporary file
// beside it, keeping its mode (a new one follows the umask); a symbolic link's target is what
// gets replaced; a device or a pipe is written in place and stays what it is; the layer or the
// texture is never the output. Nothing half-written or temporary is left behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "TbhostRun.h"
#include "host/Png.h"

namespace fs = std::filesystem;
using tbhostrun::Tbhost;
using tbhostrun::ToolRun;

namespace {

struct TbhostOutput : tbhostrun::TbhostDir {
    void SetUp() override {
        TbhostDir::SetUp();
        ASSERT_EQ(Tbhost("sample layer " + P("layer.png") + " --size 16x12").status, 0);
    }
    // A small, quick render of the layer to out.
    std::string RenderArgs(const std::string &out) const {
        return "render " + P("layer.png") + " -o " + out + " --set Style/Distance=3 --set Style/Softness=1 " +
               "--set Samples=1 ";
    }
    ToolRun Render(const std::string &out, const std::string &more = "") const {
        return Tbhost(RenderArgs(out) + more);
    }
    static std::string Bytes(const std::string &path) {
        std::ifstream f(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    }
    static bool IsPng(const std::string &path) {
        try {
            return Png::Read(path, 8).Width() > 16;
        } catch (const Png::Error &) {
            return false;
        }
    }
    static mode_t ModeOf(const std::string &path) {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
    }
    // The directory holds exactly these names: no temporary file stays.
    void ExpectOnly(const std::set<std::string> &names) const {
        std::set<std::string> found;
        for (const auto &entry : fs::directory_iterator(dir)) found.insert(entry.path().filename().string());
        EXPECT_EQ(found, names);
    }
};

}  // namespace

TEST_F(TbhostOutput, ARegularFileIsReplacedWholeAndKeepsItsMode) {
    { std::ofstream(P("old.png")) << "an older picture"; }
    ASSERT_EQ(::chmod(P("old.png").c_str(), 0604), 0);
    const ToolRun r = Render(P("old.png"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(IsPng(P("old.png")));
    EXPECT_EQ(ModeOf(P("old.png")) & 07777, 0604u);

    // A new file follows the umask of the one who runs tbhost.
    const mode_t before = ::umask(027);
    const ToolRun fresh = Render(P("new.png"));
    ::umask(before);
    ASSERT_EQ(fresh.status, 0) << fresh.err;
    EXPECT_EQ(ModeOf(P("new.png")) & 07777, 0640u);
    ExpectOnly({"layer.png", "old.png", "new.png"});
}

TEST_F(TbhostOutput, ASymbolicLinkIsFollowedToItsTarget) {
    fs::create_directories(dir / "sub");
    { std::ofstream(P("sub/target.png")) << "old"; }
    fs::create_symlink("sub/target.png", dir / "link.png");
    fs::create_symlink("link.png", dir / "chain.png");
    fs::create_symlink("sub/later.png", dir / "dangling.png");
    for (const char *link : {"link.png", "chain.png", "dangling.png"}) {
        const ToolRun r = Render(P(link));
        ASSERT_EQ(r.status, 0) << link << ": " << r.err;
        EXPECT_TRUE(S_ISLNK(ModeOf(P(link)))) << link;
    }
    EXPECT_TRUE(IsPng(P("sub/target.png")));
    EXPECT_TRUE(IsPng(P("sub/later.png")));
    ExpectOnly({"layer.png", "sub", "link.png", "chain.png", "dangling.png"});
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "sub"), fs::directory_iterator()), 2);
}

// A pipe is written in place: the reader gets the picture and the pipe stays a pipe.
TEST_F(TbhostOutput, APipeOrADeviceIsWrittenInPlace) {
    ASSERT_EQ(::mkfifo(P("pipe").c_str(), 0600), 0);
    // Held open both ways, so that tbhost's open does not wait and the picture waits in the pipe.
    const int fd = ::open(P("pipe").c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    const ToolRun r = Render(P("pipe"));
    std::string got;
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) got.append(buf, size_t(n));
    ::close(fd);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(S_ISFIFO(ModeOf(P("pipe"))));
    EXPECT_EQ(got.substr(0, 8), "\x89PNG\r\n\x1a\n");
    ExpectOnly({"layer.png", "pipe"});

    const ToolRun null = Render("/dev/null");
    EXPECT_EQ(null.status, 0) << null.err;
    EXPECT_TRUE(S_ISCHR(ModeOf("/dev/null")));
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    const ToolRun full = Render("/dev/full");
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "tbhost: cannot write /dev/full: No space left on device\n");
    EXPECT_TRUE(S_ISCHR(ModeOf("/dev/full")));
}

// However the output reaches the layer or the texture (the same name, a link, a second hard
// link), it is refused before anything is rendered, and the input is untouched.
TEST_F(TbhostOutput, TheLayerOrTheTextureIsNeverTheOutput) {
    ASSERT_EQ(Tbhost("sample texture " + P("tex.png") + " --size 8x8").status, 0);
    fs::create_symlink("layer.png", dir / "to-layer.png");
    fs::create_hard_link(dir / "tex.png", dir / "tex-again.png");
    fs::create_directories(dir / "out.png");
    const std::string layer = Bytes(P("layer.png")), texture = Bytes(P("tex.png"));
    struct Case {
        const char *output;
        const char *says;
    };
    const Case cases[] = {
        {"layer.png", "is the layer"},
        {"to-layer.png", "is the layer"},
        {"tex.png", "is the texture"},
        {"tex-again.png", "is the texture"},
        {"out.png", "cannot write " },
    };
    for (const Case &c : cases) {
        const ToolRun r = Render(P(c.output), "--texture " + P("tex.png"));
        EXPECT_EQ(r.status, 1) << c.output;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.output << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    EXPECT_EQ(Bytes(P("layer.png")), layer);
    EXPECT_EQ(Bytes(P("tex.png")), texture);
    EXPECT_TRUE(fs::is_directory(dir / "out.png"));
    ExpectOnly({"layer.png", "tex.png", "to-layer.png", "tex-again.png", "out.png"});
}

// -o /dev/stdout reaches what the shell opened, through /proc's links that name no path or a
// long one: a pipe gets the picture and nothing after it, a file of a long name is the one
// written. The report goes to standard error then.
TEST_F(TbhostOutput, StandardOutputTakesThePicture) {
    const ToolRun piped = Render("/dev/stdout", "2>" + P("report") + " | cat");
    { std::ofstream(P("piped.png"), std::ios::binary) << piped.out; }
    ASSERT_TRUE(IsPng(P("piped.png"))) << Bytes(P("report"));
    EXPECT_EQ(piped.out.substr(piped.out.size() - 8), std::string("IEND\xae\x42\x60\x82", 8));
    EXPECT_EQ(Bytes(P("report")).rfind("wrote /dev/stdout", 0), 0u) << Bytes(P("report"));

    const std::string longName = std::string(100, 'x') + ".png";
    const ToolRun filed = Render("/dev/stdout", "2>&1 >" + P(longName) + " | cat");
    EXPECT_EQ(filed.out.rfind("wrote /dev/stdout", 0), 0u) << filed.out;
    EXPECT_TRUE(IsPng(P(longName)));

    // An open file no name leads to any more: written in place, whole, over its old bytes.
    const ToolRun unnamed = Tbhost("--help >/dev/null; exec 3<>" + P("gone") + "; printf %020000d 0 >&3; rm " +
                                   P("gone") + "; " TBHOST_PATH " " + RenderArgs("/dev/fd/3") +
                                   "2>/dev/null; cat /dev/fd/3");
    ASSERT_GE(unnamed.out.size(), 8u);
    EXPECT_EQ(unnamed.out.substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(unnamed.out.substr(unnamed.out.size() - 8), std::string("IEND\xae\x42\x60\x82", 8));
    ExpectOnly({"layer.png", "report", "piped.png", longName});
}
