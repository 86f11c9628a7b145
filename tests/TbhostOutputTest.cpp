// Where tbhost render -o writes, as the kernel opens the path for `cat >`: a regular file is
// replaced whole through a temporary file beside it, keeping its mode, owner, group, ACL and
// extended attributes (a new one follows the umask), whatever length of name its folder takes;
// one a rename could not keep as it was is written in place; the kernel follows the links; a
// device or a pipe is written as it is and stays what it is; one of tbhost's own descriptors
// is written where it stands; an output that cannot be is refused before anything is rendered;
// the layer, the texture or the module is never the output. Nothing half-written or temporary
// is left behind, not on a full disk, not on any signal that ends tbhost.
//
// Every device, pipe and link handed to tbhost is made in the test's own folder, its standard
// output is the test's own pipe, and its TMPDIR a folder of the test's: no fault of the output
// code can reach the machine's /dev/null or /dev/full.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TbhostRun.h"
#include "host/Png.h"

namespace fs = std::filesystem;
using tbhostrun::RunOptions;
using tbhostrun::Tbhost;
using tbhostrun::ToolRun;

namespace {

struct TbhostOutput : tbhostrun::TbhostDir {
    std::vector<std::string> mounted;  // mounts inside the folder, taken away in TearDown
    std::vector<std::string> flagged;  // files and folders given inode flags, cleared in TearDown

    void SetUp() override {
        TbhostDir::SetUp();
        fs::create_directories(dir / "tmp");
        ASSERT_EQ(Run("sample layer " + P("layer.png") + " --size 16x12").status, 0);
    }
    // Failed cases included: nothing of tbhost's stays in the folder or in its TMPDIR.
    void TearDown() override {
        for (auto m = mounted.rbegin(); m != mounted.rend(); ++m) ::umount2(m->c_str(), MNT_DETACH);
        for (const std::string &f : flagged) SetFlagsOf(f, 0);
        ExpectNothingLeft();
        for (const auto &entry : fs::recursive_directory_iterator(dir))
            if (entry.is_directory() && !entry.is_symlink()) ::chmod(entry.path().c_str(), 0755);
        TbhostDir::TearDown();
    }
    // tbhost with the test's TMPDIR unless told otherwise.
    RunOptions Options(RunOptions options = {}) const {
        if (options.tmpdir.empty()) options.tmpdir = P("tmp");
        return options;
    }
    ToolRun Run(const std::string &args, const RunOptions &options = {}) const { return Tbhost(args, Options(options)); }
    ToolRun RunShell(const std::string &command) const { return tbhostrun::Shell(command, Options()); }
    // A small, quick render of the layer to out.
    std::string RenderArgs(const std::string &out) const {
        return "render " + P("layer.png") + " -o " + out + " --set Style/Distance=3 --set Style/Softness=1 " +
               "--set Samples=1 ";
    }
    ToolRun Render(const std::string &out, const std::string &more = "", const RunOptions &options = {}) const {
        return Run(RenderArgs(out) + more, options);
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
    static struct stat Stat(const std::string &path) {
        struct stat st {};
        ::lstat(path.c_str(), &st);
        return st;
    }
    static mode_t ModeOf(const std::string &path) { return Stat(path).st_mode; }
    // The directory holds exactly these names (and the TMPDIR): no temporary file stays.
    void ExpectOnly(std::set<std::string> names) const {
        names.insert("tmp");
        std::set<std::string> found;
        for (const auto &entry : fs::directory_iterator(dir)) found.insert(entry.path().filename().string());
        EXPECT_EQ(found, names);
    }
    // No temporary file anywhere in the folder, and the TMPDIR empty.
    void ExpectNothingLeft() const {
        for (auto it = fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied);
             it != fs::recursive_directory_iterator(); ++it)
            EXPECT_NE(it->path().filename().string().rfind(".tbhost-", 0), 0u) << it->path();
        if (fs::exists(dir / "tmp")) {
            EXPECT_TRUE(fs::is_empty(dir / "tmp")) << "tbhost left files in its TMPDIR";
        }
    }
    // Gives a file or folder of the test's inode flags (FS_APPEND_FL, FS_IMMUTABLE_FL), as chattr
    // does; empty, or why it cannot (it takes root and a file system that keeps them).
    static std::string SetFlagsOf(const std::string &path, int flags) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        const int done = fd < 0 ? -1 : ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        const int err = errno;
        if (fd >= 0) ::close(fd);
        return done == 0 ? "" : "setting inode flags is refused here (" + std::string(std::strerror(err)) + ")";
    }
    std::string SetFlags(const std::string &name, int flags) {
        const int fd = ::open(P(name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        int now = 0;
        const bool read = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &now) == 0;
        const int err = errno;
        if (fd >= 0) ::close(fd);
        if (!read) return "reading inode flags is refused here (" + std::string(std::strerror(err)) + ")";
        const std::string why = SetFlagsOf(P(name), now | flags);
        if (why.empty()) flagged.push_back(P(name));
        return why;
    }
    // Read-only files and folders are read-only to root only in name: as root, the rows run as
    // nobody. Empty, or why they cannot.
    std::string Unprivileged(RunOptions &options) const {
        if (::geteuid() != 0) return "";  // the test's own user is unprivileged already
        options.unprivileged = true;
        const ToolRun probe = Run("--help && test -r " + P("layer.png"), options);
        return probe.status == 0 ? "" : "nobody cannot run " TBHOST_PATH " or read " + P("layer.png") + ": " + probe.err;
    }
};

// User and system time of a running process, from /proc.
double CpuSeconds(pid_t pid, char &state) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    const size_t name = std::getline(f, line) ? line.rfind(") ") : std::string::npos;
    state = 'Z';
    if (name == std::string::npos) return 0;  // gone
    std::istringstream fields(line.substr(name + 2));
    std::string skip;
    fields >> state;
    for (int i = 0; i < 10; ++i) fields >> skip;  // ppid to cmajflt
    long user = 0, system = 0;
    fields >> user >> system;
    return double(user + system) / double(::sysconf(_SC_CLK_TCK));
}

// An access ACL as the kernel keeps it in system.posix_acl_access: the owner may read and
// write, one more user (uid) and the group and others may read.
std::string AccessAcl(uid_t uid) {
    struct Entry {
        uint16_t tag, perm;
        uint32_t id;
    };
    const uint32_t version = 2;
    const Entry entries[] = {{0x01, 6, uint32_t(-1)}, {0x02, 4, uint32_t(uid)}, {0x04, 4, uint32_t(-1)},
                             {0x10, 4, uint32_t(-1)}, {0x20, 4, uint32_t(-1)}};
    std::string bytes(reinterpret_cast<const char *>(&version), sizeof version);
    bytes.append(reinterpret_cast<const char *>(entries), sizeof entries);
    return bytes;
}

std::string Xattr(const std::string &path, const char *name) {
    char value[256];
    const ssize_t n = ::getxattr(path.c_str(), name, value, sizeof value);
    return n < 0 ? "(" + std::string(std::strerror(errno)) + ")" : std::string(value, size_t(n));
}

// Waits until a process has used `seconds` of processor time; false if it ended first.
// strace, for what a test cannot see from outside: the calls tbhost makes, and a signal sent at
// one exact call. Empty, or why it cannot be used here.
// LeakSanitizer cannot work under ptrace: a sanitized tbhost is traced with it off.
constexpr const char *kStrace = "env ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" /usr/bin/strace ";

std::string StraceMissing() {
    if (!fs::exists("/usr/bin/strace")) return "strace is not installed (scripts/setup installs it)";
    const ToolRun probe = tbhostrun::Shell("/usr/bin/strace -qq -o /dev/null /bin/true");
    return probe.status == 0 ? "" : "strace cannot trace here: " + probe.err;
}

std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool WaitForCpu(pid_t pid, double seconds) {
    for (int i = 0; i < 60000; ++i) {
        char state = 'Z';
        const double cpu = CpuSeconds(pid, state);
        if (state == 'Z') return false;
        if (cpu >= seconds) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool IsCharDevice(const struct stat &st, unsigned minor) {
    return S_ISCHR(st.st_mode) && major(st.st_rdev) == 1 && minor(st.st_rdev) == minor;
}

}  // namespace

TEST_F(TbhostOutput, ARegularFileIsReplacedWholeAndKeepsItsModeOwnerAndGroup) {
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

    // A name as long as the folder takes, made and then replaced.
    const std::string longName = std::string(size_t(::pathconf(dir.c_str(), _PC_NAME_MAX)) - 4, 'x') + ".png";
    for (const char *round : {"made", "replaced"}) {
        const ToolRun run = Render(P(longName));
        EXPECT_EQ(run.status, 0) << round << ": " << run.err;
        EXPECT_TRUE(IsPng(P(longName))) << round;
    }

    // A file shared by a group stays the owner's and the group's when root replaces it.
    std::string skipped;
    { std::ofstream(P("shared.png")) << "a picture of the group's"; }
    uid_t uid = 0;
    gid_t gid = 0;
    if (::geteuid() != 0 || !tbhostrun::Nobody(uid, gid) || ::chown(P("shared.png").c_str(), uid, gid) != 0) {
        skipped = "the owner and group row needs root and a user nobody to give the file to";
    } else {
        ASSERT_EQ(::chmod(P("shared.png").c_str(), 0664), 0);
        const ToolRun shared = Render(P("shared.png"));
        ASSERT_EQ(shared.status, 0) << shared.err;
        const struct stat st = Stat(P("shared.png"));
        EXPECT_TRUE(IsPng(P("shared.png")));
        EXPECT_EQ(st.st_uid, uid);
        EXPECT_EQ(st.st_gid, gid);
        EXPECT_EQ(st.st_mode & 07777, 0664u);
    }

    // An ACL (the system.posix_acl_access attribute: read for nobody as well) and a user's
    // extended attribute are the file's too, and stay with it.
    { std::ofstream(P("noted.png")) << "a picture with notes"; }
    const std::string note = "kept with the picture";
    const std::string acl = AccessAcl(uid == 0 ? 65534 : uid);
    if (::setxattr(P("noted.png").c_str(), "user.tbhost-test", note.data(), note.size(), 0) != 0 ||
        ::setxattr(P("noted.png").c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0) {
        skipped += " The ACL and extended attribute row: the folder's file system refuses them (" +
                   std::string(std::strerror(errno)) + ").";
    } else {
        const ino_t notedInode = Stat(P("noted.png")).st_ino;
        const ToolRun noted = Render(P("noted.png"));
        ASSERT_EQ(noted.status, 0) << noted.err;
        EXPECT_TRUE(IsPng(P("noted.png")));
        EXPECT_NE(Stat(P("noted.png")).st_ino, notedInode);  // replaced, not written in place
        EXPECT_EQ(Xattr(P("noted.png"), "user.tbhost-test"), note);
        EXPECT_EQ(Xattr(P("noted.png"), "system.posix_acl_access"), acl);
    }
    ExpectOnly({"layer.png", "old.png", "new.png", longName, "shared.png", "noted.png"});
    if (!skipped.empty()) GTEST_SKIP() << skipped;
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

// A file that a rename could not leave as it was, or that its folder does not let this process
// rename over, is written in place, as a careful editor does: the same file (its inode, hard
// links, mount, owner, group and mode) holds the new picture, and no temporary file is left,
// not even in a folder where one could never be removed.
TEST_F(TbhostOutput, AFileThatCannotBeReplacedIsWrittenInPlace) {
    const std::string old = "an older picture";
    auto make = [&](const std::string &name, mode_t mode) {
        { std::ofstream(P(name)) << old; }
        ASSERT_EQ(::chmod(P(name).c_str(), mode), 0);
    };
    make("linked.png", 0644);
    fs::create_hard_link(dir / "linked.png", dir / "linked-too.png");
    // A sticky folder anyone may write, holding a file of root's anyone may write.
    fs::create_directories(dir / "sticky");
    ASSERT_EQ(::chmod(P("sticky").c_str(), 01777), 0);
    make("sticky/theirs.png", 0666);
    // A folder its user cannot write, holding a file the user can.
    fs::create_directories(dir / "shut");
    make("shut/old.png", 0666);
    ASSERT_EQ(::chmod(P("shut").c_str(), 0555), 0);
    // A folder anyone may write, holding root's file: a replacement could not be given back to root.
    fs::create_directories(dir / "open");
    ASSERT_EQ(::chmod(P("open").c_str(), 0777), 0);
    make("open/roots.png", 0666);
    // An append-only folder: a file made in it could never be removed again.
    fs::create_directories(dir / "log");
    make("log/old.png", 0644);
    const std::string noFlags = SetFlags("log", FS_APPEND_FL);
    // A file bind-mounted over another.
    make("source.png", 0644);
    make("bound.png", 0644);
    std::string noMount;
    if (::mount(P("source.png").c_str(), P("bound.png").c_str(), nullptr, MS_BIND, nullptr) == 0)
        mounted.push_back(P("bound.png"));
    else
        noMount = "a bind mount is refused here (" + std::string(std::strerror(errno)) + ")";
    // A folder and file of nobody's, the file labelled with a security attribute that only root
    // may give: a replacement made by nobody could not carry it.
    fs::create_directories(dir / "mine");
    make("mine/labelled.png", 0644);
    const std::string label = "a label of root's";
    uid_t uid = 0;
    gid_t gid = 0;
    std::string noLabel;
    if (!tbhostrun::Nobody(uid, gid) || ::chown(P("mine").c_str(), uid, gid) != 0 ||
        ::chown(P("mine/labelled.png").c_str(), uid, gid) != 0)
        noLabel = "the files cannot be given to a user nobody";
    else if (::setxattr(P("mine/labelled.png").c_str(), "security.tbhost-test", label.data(), label.size(), 0) != 0)
        noLabel = "the file system refuses a security attribute (" + std::string(std::strerror(errno)) + ")";
    enum Needs { kNothing, kUnprivileged, kFlags, kMount, kLabel };
    struct Case {
        const char *output;
        Needs needs;
        const char *alsoPng;  // another name of the same file, if any
    };
    const Case cases[] = {
        {"linked.png", kNothing, "linked-too.png"},
        {"sticky/theirs.png", kUnprivileged, nullptr},
        {"shut/old.png", kUnprivileged, nullptr},
        {"open/roots.png", kUnprivileged, nullptr},
        {"log/old.png", kFlags, nullptr},
        {"bound.png", kMount, "source.png"},
        {"mine/labelled.png", kLabel, nullptr},
    };
    RunOptions unprivileged;
    const std::string cannot = Unprivileged(unprivileged);
    std::string skipped;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.output);
        const std::string why = c.needs == kUnprivileged ? cannot
                                : c.needs == kFlags      ? noFlags
                                : c.needs == kMount      ? noMount
                                : c.needs == kLabel      ? (cannot.empty() ? noLabel : cannot)
                                                         : "";
        if (!why.empty()) {
            skipped += std::string(c.output) + ": " + why + ". ";
            continue;
        }
        const struct stat before = Stat(P(c.output));
        const bool asNobody = c.needs == kUnprivileged || c.needs == kLabel;
        const ToolRun r = Render(P(c.output), "", asNobody ? unprivileged : RunOptions{});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(IsPng(P(c.output)));
        const struct stat after = Stat(P(c.output));
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_dev, before.st_dev);
        EXPECT_EQ(after.st_nlink, before.st_nlink);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_EQ(after.st_mode, before.st_mode);
        if (c.alsoPng) {
            EXPECT_EQ(Bytes(P(c.alsoPng)), Bytes(P(c.output)));
        }
        ExpectNothingLeft();
    }
    if (noLabel.empty() && cannot.empty()) {
        EXPECT_EQ(Xattr(P("mine/labelled.png"), "security.tbhost-test"), label);
    }
    for (const char *folder : {"sticky", "shut", "open", "log", "mine"})
        EXPECT_EQ(std::distance(fs::directory_iterator(dir / folder), fs::directory_iterator()), 1) << folder;
    if (!skipped.empty()) GTEST_SKIP() << skipped;
}

// Links are the kernel's to follow, with the protections it gives them: a link planted by another
// user in a sticky folder anyone may write is not followed to root's file, where the machine's
// fs.protected_symlinks asks for that.
TEST_F(TbhostOutput, APlantedLinkIsRefusedWhereTheKernelProtectsLinks) {
    std::string protect;
    std::getline(std::ifstream("/proc/sys/fs/protected_symlinks"), protect);
    uid_t uid = 0;
    gid_t gid = 0;
    fs::create_directories(dir / "public");
    ASSERT_EQ(::chmod(P("public").c_str(), 01777), 0);
    { std::ofstream(P("roots.png")) << "root's picture"; }
    fs::create_symlink(P("roots.png"), dir / "public/planted.png");
    if (protect != "1")
        GTEST_SKIP() << "fs.protected_symlinks is " << protect << " here, so the kernel follows the planted link";
    if (::geteuid() != 0 || !tbhostrun::Nobody(uid, gid) || ::lchown(P("public/planted.png").c_str(), uid, gid) != 0)
        GTEST_SKIP() << "the planted link needs root and a user nobody to own it";
    const ToolRun r = Render(P("public/planted.png"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tbhost: cannot write " + P("public/planted.png") + ": Permission denied\n");
    EXPECT_EQ(Bytes(P("roots.png")), "root's picture");
    ExpectOnly({"layer.png", "public", "roots.png"});
}

// The file replaced is the one the kernel opened when tbhost started, whatever the link points
// to later; its mode is read once the picture is made, so that a chmod during the render is kept.
TEST_F(TbhostOutput, TheFileReplacedIsTheOneTheKernelOpened) {
    ASSERT_EQ(Run("sample layer " + P("big.png") + " --size 800x600").status, 0);
    { std::ofstream(P("first.png")) << "the first picture"; }
    { std::ofstream(P("second.png")) << "the second picture"; }
    ASSERT_EQ(::chmod(P("first.png").c_str(), 0600), 0);
    fs::create_symlink("first.png", dir / "now.png");
    bool ended = false;
    RunOptions options;
    options.whileRunning = [&](pid_t pid) {
        ended = !WaitForCpu(pid, 1.0);
        fs::create_symlink("second.png", dir / "now.png.new");
        fs::rename(dir / "now.png.new", dir / "now.png");
        ::chmod(P("first.png").c_str(), 0640);
    };
    const ToolRun r = tbhostrun::Shell("exec " TBHOST_PATH " render " + P("big.png") + " -o " + P("now.png") +
                                           " --set Samples=128",
                                       Options(options));
    ASSERT_FALSE(ended) << "the render ended before the link changed: " << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(IsPng(P("first.png")));
    EXPECT_EQ(ModeOf(P("first.png")) & 07777, 0640u);
    EXPECT_EQ(Bytes(P("second.png")), "the second picture");
    EXPECT_EQ(fs::read_symlink(dir / "now.png"), "second.png");
    ExpectOnly({"layer.png", "big.png", "first.png", "second.png", "now.png"});
}

// A pipe or a device is written in place: the reader gets the picture and the pipe stays a
// pipe. No temporary file is made, so a TMPDIR that does not exist plays no part.
TEST_F(TbhostOutput, APipeOrADeviceIsWrittenInPlace) {
    RunOptions noTmp;
    noTmp.tmpdir = P("no-such-tmp");
    ASSERT_EQ(::mkfifo(P("pipe").c_str(), 0600), 0);
    // Held open both ways, so that tbhost's open does not wait and the picture waits in the pipe.
    const int fd = ::open(P("pipe").c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    const ToolRun r = Render(P("pipe"), "", noTmp);
    std::string got;
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) got.append(buf, size_t(n));
    ::close(fd);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(S_ISFIFO(ModeOf(P("pipe"))));
    EXPECT_EQ(got.substr(0, 8), "\x89PNG\r\n\x1a\n");
    ExpectOnly({"layer.png", "pipe"});

    // A pipe nobody reads is opened only once every input has been checked: a missing module is
    // said at once, never waited on. Should tbhost wait for a reader in the pipe's open, the
    // test lets it go, as the reader it waits for.
    bool waited = false;
    RunOptions watched = noTmp;
    watched.whileRunning = [&](pid_t pid) {
        for (char state = 'R'; CpuSeconds(pid, state), state != 'Z';) {
            std::string wchan;
            std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/wchan"), wchan);
            if (wchan == "wait_for_partner") {
                waited = true;
                ::close(::open(P("pipe").c_str(), O_RDONLY | O_NONBLOCK));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    const ToolRun unread = tbhostrun::Shell("exec " TBHOST_PATH " " + RenderArgs(P("pipe")) + "--module " + P("no-module.aex"),
                                            Options(watched));
    EXPECT_FALSE(waited);
    EXPECT_EQ(unread.status, 1);
    EXPECT_EQ(unread.err, "tbhost: cannot open module " + P("no-module.aex") + ": No such file or directory\n");

    const std::string why = MakeDevice("null", 3);
    if (!why.empty()) GTEST_SKIP() << "the device row: " << why;
    const ToolRun null = Render(P("null"), "", noTmp);
    EXPECT_EQ(null.status, 0) << null.err;
    EXPECT_TRUE(IsCharDevice(Stat(P("null")), 3));
    ExpectOnly({"layer.png", "pipe", "null"});
}

// Whatever keeps an output from being written, and however it reaches the layer, the texture or
// the module (the same name, a link, a second hard link), it is refused in one line before
// anything is rendered (the module named does not even exist, where it is not the output), and
// nothing is touched or left. An output that is an input is a command-line mistake (status 2).
TEST_F(TbhostOutput, AnOutputThatCannotBeIsRefusedBeforeTheRender) {
    ASSERT_EQ(Run("sample texture " + P("tex.png") + " --size 8x8").status, 0);
    fs::create_symlink("layer.png", dir / "to-layer.png");
    fs::create_hard_link(dir / "tex.png", dir / "tex-again.png");
    { std::ofstream(P("m.aex")) << "not really a module"; }
    fs::create_hard_link(dir / "m.aex", dir / "m-again.aex");
    fs::create_directories(dir / "out.png");
    fs::create_symlink("nowhere.png", dir / "dangling.png");  // its target made, and removed again
    const std::string tooLong = std::string(300, 'x') + ".png";
    const long nameMax = ::pathconf(dir.c_str(), _PC_NAME_MAX);
    // Read-only to the one who runs tbhost: a file, and a folder.
    { std::ofstream(P("locked.png")) << "a locked picture"; }
    ASSERT_EQ(::chmod(P("locked.png").c_str(), 0444), 0);
    fs::create_directories(dir / "shut");
    ASSERT_EQ(::chmod(P("shut").c_str(), 0555), 0);
    // Append-only and immutable files refuse `cat >` even to root; an append-only folder takes a
    // new file but could never give back a temporary one.
    for (const char *f : {"append.png", "immutable.png"}) std::ofstream(P(f)) << "a kept picture";
    fs::create_directories(dir / "log");
    const std::string noFlags = SetFlags("append.png", FS_APPEND_FL) + SetFlags("immutable.png", FS_IMMUTABLE_FL) +
                                SetFlags("log", FS_APPEND_FL);
    // A read-only file system of the test's own, holding an old picture.
    fs::create_directories(dir / "ro");
    std::string noReadOnly;
    if (::mount("tbhost-test", P("ro").c_str(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, "size=64k") != 0) {
        noReadOnly = "mounting a tmpfs is refused here (" + std::string(std::strerror(errno)) + ")";
    } else {
        mounted.push_back(P("ro"));
        { std::ofstream(P("ro/old.png")) << "a kept picture"; }
        if (::mount(nullptr, P("ro").c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV | MS_NOEXEC,
                    nullptr) != 0)
            noReadOnly = "remounting a tmpfs read-only is refused here (" + std::string(std::strerror(errno)) + ")";
    }
    const std::string layer = Bytes(P("layer.png")), texture = Bytes(P("tex.png"));
    const std::string locked = Bytes(P("locked.png")), kept = Bytes(P("append.png"));
    const std::string d = dir.string();
    enum Needs { kNothing, kUnprivileged, kFlags, kReadOnly };
    struct Case {
        std::string output;
        std::string says;
        Needs needs = kNothing;
        int status = 1;
        std::string module = "no-module.aex";
    };
    const std::string another = "; choose another output";
    const Case cases[] = {
        {"layer.png", "the output " + d + "/layer.png is the layer " + d + "/layer.png" + another, kNothing, 2},
        {"to-layer.png", "the output " + d + "/to-layer.png is the layer " + d + "/layer.png" + another, kNothing, 2},
        {"tex.png", "the output " + d + "/tex.png is the texture " + d + "/tex.png" + another, kNothing, 2},
        {"tex-again.png", "the output " + d + "/tex-again.png is the texture " + d + "/tex.png" + another, kNothing, 2},
        {"m-again.aex", "the output " + d + "/m-again.aex is the module " + d + "/m.aex" + another, kNothing, 2, "m.aex"},
        {"out.png", "cannot write " + d + "/out.png: it is a folder"},
        {"dangling.png", "cannot open module " + d + "/no-module.aex: No such file or directory"},
        {"nodir/out.png", "cannot write into " + d + "/nodir/: no such folder"},
        {"layer.png/out.png", "cannot write into " + d + "/layer.png/: not a folder"},
        {tooLong, "cannot write " + d + "/" + tooLong + ": its name is 304 bytes long, and names in " + d +
                      "/ go up to " + std::to_string(nameMax)},
        {"locked.png", "cannot write " + d + "/locked.png: Permission denied", kUnprivileged},
        {"shut/new.png", "cannot write into " + d + "/shut/: no permission to create files in it", kUnprivileged},
        {"append.png", "cannot write " + d + "/append.png: Operation not permitted", kFlags},
        {"immutable.png", "cannot write " + d + "/immutable.png: Operation not permitted", kFlags},
        {"log/new.png", "cannot write into " + d + "/log/: it is append-only, and a file made in it could never be removed",
         kFlags},
        {"ro/old.png", "cannot write " + d + "/ro/old.png: Read-only file system", kReadOnly},
        {"ro/new.png", "cannot write into " + d + "/ro/: Read-only file system", kReadOnly},
    };
    RunOptions unprivileged;
    const std::string cannot = Unprivileged(unprivileged);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.output);
        if ((c.needs == kUnprivileged && !cannot.empty()) || (c.needs == kFlags && !noFlags.empty()) ||
            (c.needs == kReadOnly && !noReadOnly.empty()))
            continue;
        const ToolRun r = Render(P(c.output), "--texture " + P("tex.png") + " --module " + P(c.module),
                                 c.needs == kUnprivileged ? unprivileged : RunOptions{});
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, "tbhost: " + c.says + "\n");
        EXPECT_EQ(r.out, "");
        ExpectNothingLeft();
    }
    EXPECT_EQ(Bytes(P("layer.png")), layer);
    EXPECT_EQ(Bytes(P("tex.png")), texture);
    EXPECT_EQ(Bytes(P("m.aex")), "not really a module");
    EXPECT_EQ(Bytes(P("locked.png")), locked);
    EXPECT_EQ(Bytes(P("append.png")), kept);
    EXPECT_EQ(Bytes(P("immutable.png")), kept);
    if (noReadOnly.empty()) {
        EXPECT_EQ(Bytes(P("ro/old.png")), kept);
    }
    EXPECT_TRUE(fs::is_directory(dir / "out.png"));
    EXPECT_TRUE(fs::is_empty(dir / "shut"));
    EXPECT_TRUE(fs::is_empty(dir / "log"));
    ExpectOnly({"layer.png", "tex.png", "to-layer.png", "tex-again.png", "m.aex", "m-again.aex", "out.png", "dangling.png",
                "locked.png", "shut", "append.png", "immutable.png", "log", "ro"});
    if (!cannot.empty()) GTEST_SKIP() << "the read-only rows: " << cannot;
    if (!noFlags.empty()) GTEST_SKIP() << "the append-only and immutable rows: " << noFlags;
    if (!noReadOnly.empty()) GTEST_SKIP() << "the read-only file system rows: " << noReadOnly;
}

// -o /dev/stdout reaches what the shell opened, through /proc's links that name no path or a
// long one: a pipe gets the picture and nothing after it, a file of a long name is the one
// written. The report goes to standard error then. The links are the test's own, made as
// /dev/stdout and /dev/fd are, so that an output code that replaced links would replace
// these, never the machine's; what they reach is the test's own pipe or file.
TEST_F(TbhostOutput, StandardOutputTakesThePicture) {
    fs::create_symlink("/proc/self/fd/1", dir / "stdout");
    const ToolRun piped = Render(P("stdout"), "2>" + P("report") + " | cat");
    { std::ofstream(P("piped.png"), std::ios::binary) << piped.out; }
    ASSERT_TRUE(IsPng(P("piped.png"))) << Bytes(P("report"));
    EXPECT_EQ(piped.out.substr(piped.out.size() - 8), std::string("IEND\xae\x42\x60\x82", 8));
    EXPECT_EQ(Bytes(P("report")).rfind("wrote " + P("stdout"), 0), 0u) << Bytes(P("report"));

    const std::string longName = std::string(100, 'x') + ".png";
    const ToolRun filed = Render(P("stdout"), "2>&1 >" + P(longName) + " | cat");
    EXPECT_EQ(filed.out.rfind("wrote " + P("stdout"), 0), 0u) << filed.out;
    EXPECT_TRUE(IsPng(P(longName)));

    // An open file no name leads to any more, reached through the shell's descriptor and not
    // tbhost's own: written in place, whole, over its old bytes.
    const ToolRun unnamed = RunShell("exec 3<>" + P("gone") + "; printf %020000d 0 >&3; rm " + P("gone") + "; ln -s " +
                                     "/proc/$$/fd/3 " + P("fd3") + "; " TBHOST_PATH " " + RenderArgs(P("fd3")) + ">" +
                                     P("report") + " 2>&1" + "; cat " + P("fd3"));
    ASSERT_GE(unnamed.out.size(), 8u) << Bytes(P("report"));
    EXPECT_EQ(unnamed.out.substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(unnamed.out.substr(unnamed.out.size() - 8), std::string("IEND\xae\x42\x60\x82", 8));
    EXPECT_TRUE(S_ISLNK(ModeOf(P("stdout"))));
    EXPECT_TRUE(S_ISLNK(ModeOf(P("fd3"))));
    ExpectOnly({"layer.png", "stdout", "fd3", "report", "piped.png", longName});
}

// An output that is one of tbhost's own descriptors, however named (-, /dev/stdout, /dev/fd/N,
// /proc/thread-self/fd/N, /proc/PID/fd/N), is written through it where it stands, as a shell's
// redirection left it: appended, or between what came before and after, never replaced or
// truncated. A closed one is said. The links are the test's own.
TEST_F(TbhostOutput, AnOwnDescriptorIsWrittenWhereItStands) {
    fs::create_symlink("/proc/self/fd/1", dir / "stdout");
    fs::create_symlink("/proc/self/fd", dir / "fd");
    fs::create_symlink("/proc/thread-self", dir / "thread");
    ASSERT_EQ(Render(P("ref.png")).status, 0);
    const std::string picture = Bytes(P("ref.png"));
    const std::string render = TBHOST_PATH " ";
    auto R = [&](const std::string &out) { return render + RenderArgs(out); };
    const std::string f = P("got.bin");
    struct Case {
        const char *row;
        std::string command;
        std::string got;  // what the file holds after it
        int status = 0;
        std::string says = "";  // the whole of standard error, when it fails
    };
    const Case cases[] = {
        {"appended twice", R(P("stdout")) + ">>" + f + "; " + R(P("thread/fd/1")) + ">>" + f, picture + picture},
        {"between two lines", "{ echo HEADER; " + R(P("fd/1")) + "; echo TRAILER; } >" + f,
         "HEADER\n" + picture + "TRAILER\n"},
        {"a dash", R("-") + ">" + f, picture},
        {"its own process id", "echo HEADER >" + f + "; exec " + R("/proc/$$/fd/1") + ">>" + f, "HEADER\n" + picture},
        {"standard output closed", R(P("stdout")) + ">&-", "", 1,
         "tbhost: cannot write " + P("stdout") + ": standard output is closed\n"},
        {"descriptor 5 closed", R(P("fd/5")) + ">" + f, "", 1, "tbhost: cannot write " + P("fd/5") + ": descriptor 5 is not open\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        fs::remove(f);
        const ToolRun r = RunShell(c.command);
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.status == 0) EXPECT_EQ(r.err.rfind("wrote ", 0), 0u) << r.err;
        else EXPECT_EQ(r.err, c.says);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(Bytes(f), c.got);
    }
    ExpectOnly({"layer.png", "stdout", "fd", "thread", "ref.png", "got.bin"});
}

// A full disk or device is said in the system's words of the user's file; the old file stays
// whole and nothing is left. A folder with no space at all refuses a new file before the
// render; an old file there is written in place, which its own blocks may hold.
TEST_F(TbhostOutput, AFullDiskIsSaidAndLosesNothing) {
    std::string skipped;
    ASSERT_EQ(Run("sample layer " + P("wide.png") + " --size 120x90").status, 0);
    // A small file system of the test's own, filled to the last block around old pictures: one
    // of a block, which the wide picture does not fit, and one of two, which the small one does.
    fs::create_directories(dir / "small");
    if (::mount("tbhost-test", P("small").c_str(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, "size=64k") != 0) {
        skipped += "the full disk rows: mounting a tmpfs is refused here (" + std::string(std::strerror(errno)) + "). ";
    } else {
        mounted.push_back(P("small"));
        { std::ofstream(P("small/old.png")) << "an older picture"; }
        { std::ofstream(P("small/roomy.png")) << std::string(8192, 'r'); }
        {
            std::ofstream filler(P("small/filler"), std::ios::binary);
            const std::string block(4096, '\0');
            while (filler.write(block.data(), std::streamsize(block.size())) && filler.flush()) {
            }
        }
        const ToolRun r = Run("render " + P("wide.png") + " -o " + P("small/old.png") + " --set Samples=1");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "tbhost: cannot write " + P("small/old.png") + ": No space left on device\n");
        EXPECT_EQ(Bytes(P("small/old.png")), "an older picture");

        const ToolRun fresh = Render(P("small/new.png"), "--module " + P("no-module.aex"));
        EXPECT_EQ(fresh.status, 1);
        EXPECT_EQ(fresh.err, "tbhost: cannot write " + P("small/new.png") + ": No space left on device\n");

        // Last: it frees a block.
        const ino_t roomy = Stat(P("small/roomy.png")).st_ino;
        const ToolRun fits = Render(P("small/roomy.png"));
        EXPECT_EQ(fits.status, 0) << fits.err;
        EXPECT_TRUE(IsPng(P("small/roomy.png")));
        EXPECT_EQ(Stat(P("small/roomy.png")).st_ino, roomy);
        EXPECT_EQ(std::distance(fs::directory_iterator(dir / "small"), fs::directory_iterator()), 3);
    }

    const std::string why = MakeDevice("full", 7);
    if (!why.empty()) {
        skipped += "the full device row: " + why;
    } else {
        const ToolRun full = Render(P("full"));
        EXPECT_EQ(full.status, 1);
        EXPECT_EQ(full.err, "tbhost: cannot write " + P("full") + ": No space left on device\n");
        EXPECT_TRUE(IsCharDevice(Stat(P("full")), 7));
    }
    if (!skipped.empty()) GTEST_SKIP() << skipped;
}

// A signal that would end tbhost, in the middle of a long render, ends it by that very signal
// (so that a shell stops a loop of renders at the first Ctrl-C), with its temporary file and a
// link's target it made removed and the old file whole. A signal it was started ignoring
// (nohup, trap '') stays ignored and the render finishes.
TEST_F(TbhostOutput, AnInterruptedRenderLeavesNothingBehind) {
    ASSERT_EQ(Run("sample layer " + P("big.png") + " --size 800x600").status, 0);
    { std::ofstream(P("old.png")) << "an older picture"; }
    fs::create_symlink("later.png", dir / "dangling.png");
    std::string skipped;
    const std::string noDevice = MakeDevice("null", 3);
    const bool childrenListed = fs::exists("/proc/self/task/" + std::to_string(::getpid()) + "/children");
    struct Case {
        int signal;
        const char *output;
        bool tempFile;           // made beside the output
        const char *before = "";  // the shell's words before tbhost starts
        bool ignored = false;    // tbhost starts with the signal ignored, and finishes
        bool loop = false;       // tbhost is the first of three renders in a loop of bash's
    };
    const Case cases[] = {
        {SIGTERM, "old.png", true},
        {SIGINT, "new.png", true},
        {SIGHUP, "null", false},
        {SIGQUIT, "old.png", true, "ulimit -c 0; "},  // its default action would dump a core
        {SIGUSR1, "old.png", true},
        {SIGUSR2, "new.png", true},
        {SIGALRM, "old.png", true},
        {SIGPIPE, "old.png", true},
        {SIGTERM, "dangling.png", true},
        {SIGUSR1, "ignored.png", true, "trap '' USR1; ", true},
        {SIGINT, "old.png", true, "", false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.output) + " " + strsignal(c.signal) + (c.ignored ? " ignored" : "") +
                     (c.loop ? " in a loop" : ""));
        if (!c.tempFile && !noDevice.empty()) {
            skipped += "the device row: " + noDevice + ". ";
            continue;
        }
        if (c.loop && (!childrenListed || !fs::exists("/bin/bash"))) {
            skipped += "the loop row needs /bin/bash and /proc's lists of children. ";
            continue;
        }
        bool sawTemp = false, ended = false;
        RunOptions options;
        options.ownGroup = c.loop;  // the loop takes the signal as a terminal's Ctrl-C would give it
        // The signal comes once the render has used a second of processor time: everything
        // before it (the output, the module, the layer) takes a small part of that.
        options.whileRunning = [&](pid_t pid) {
            pid_t render = pid;
            for (int i = 0; i < 60000; ++i) {
                if (c.loop) {  // the shell's first child
                    std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
                    if (!(children >> render)) render = 0;
                }
                char state = 'Z';
                const double cpu = render > 0 ? CpuSeconds(render, state) : 0;
                if (state == 'Z' && render == pid) {
                    ended = true;
                    return;
                }
                for (const auto &entry : fs::directory_iterator(dir))
                    sawTemp |= entry.path().filename().string().rfind(".tbhost-", 0) == 0;
                if (cpu >= 1.0) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            ::kill(c.loop ? -pid : pid, c.signal);
        };
        const std::string render = std::string(c.before) + "exec " TBHOST_PATH " render " + P("big.png") + " -o " +
                                   P(c.output) + " --set Samples=" + (c.ignored ? "64" : "256");
        // The later renders are quick ones: a loop that goes on replaces old.png.
        const std::string command =
            c.loop ? "exec /bin/bash -c 'for s in 256 1 1; do " TBHOST_PATH " render " + P("big.png") + " -o " +
                         P(c.output) + " --set Samples=$s; done'"
                   : render;
        const ToolRun r = tbhostrun::Shell(command, Options(options));
        ASSERT_FALSE(ended) << "the render ended before the signal: " << r.err;
        if (c.ignored) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.signal, 0);
            EXPECT_TRUE(IsPng(P(c.output)));
        } else {
            EXPECT_EQ(r.signal, c.signal) << r.status << " " << r.err;
            EXPECT_EQ(r.err, "");
        }
        EXPECT_EQ(sawTemp, c.tempFile);
        ExpectNothingLeft();
    }
    // Not compared with EXPECT_EQ: a loop that went on would print a whole picture.
    EXPECT_TRUE(Bytes(P("old.png")) == "an older picture") << "old.png was replaced";
    EXPECT_FALSE(fs::exists(dir / "later.png"));
    if (noDevice.empty()) {
        EXPECT_TRUE(IsCharDevice(Stat(P("null")), 3));
        ExpectOnly({"layer.png", "big.png", "old.png", "dangling.png", "ignored.png", "null"});
    } else {
        ExpectOnly({"layer.png", "big.png", "old.png", "dangling.png", "ignored.png"});
    }
    if (!skipped.empty()) GTEST_SKIP() << skipped;
}

// "wrote" means on the disk: after the rename, the folder that holds the new name is synced,
// for a new file and for one replaced, before tbhost says it wrote it.
TEST_F(TbhostOutput, TheRenameIsSyncedThroughItsFolder) {
    const std::string why = StraceMissing();
    if (!why.empty()) GTEST_SKIP() << why;
    { std::ofstream(P("old.png")) << "an older picture"; }
    const std::string folder = fs::canonical(dir).string();
    for (const char *output : {"new.png", "old.png"}) {
        SCOPED_TRACE(output);
        const ToolRun r = RunShell(kStrace + std::string("-f -qq -y -o ") + P("trace") +
                                   " -e trace=rename,renameat,renameat2,fsync,fdatasync,syncfs " TBHOST_PATH " " +
                                   RenderArgs(P(output)));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(IsPng(P(output)));
        // Each call on a line of its own once the trace is done: "PID fsync(6</the/folder>)  = 0".
        const std::vector<std::string> calls = Lines(Bytes(P("trace")));
        size_t renamed = calls.size(), synced = calls.size();
        for (size_t i = 0; i < calls.size(); ++i) {
            const std::string &call = calls[i];
            const bool succeeded = call.size() > 3 && call.compare(call.size() - 3, 3, "= 0") == 0;
            if (succeeded && call.find("rename") != std::string::npos &&
                call.find("\"" + std::string(output) + "\")") != std::string::npos)
                renamed = i;
            if (succeeded && renamed < i && synced == calls.size() && call.find("fsync(") != std::string::npos &&
                call.find("<" + folder + ">)") != std::string::npos)
                synced = i;
        }
        EXPECT_LT(renamed, calls.size()) << Bytes(P("trace"));
        EXPECT_LT(synced, calls.size()) << "no fsync of " << folder << " after the rename:\n" << Bytes(P("trace"));
        fs::remove(dir / "trace");
    }
    ExpectOnly({"layer.png", "old.png", "new.png"});
}

// A file written in place is never left half old and half new by a signal: one that comes while
// the old bytes are being overwritten waits until the new picture is whole, then ends tbhost.
// strace sends it at the first write over the old bytes; the old file is longer than the
// picture, so that a picture cut off before its old tail is removed cannot pass.
TEST_F(TbhostOutput, ASignalWaitsUntilAFileWrittenInPlaceIsWhole) {
    const std::string why = StraceMissing();
    if (!why.empty()) GTEST_SKIP() << why;
    { std::ofstream(P("linked.png")) << std::string(200000, 'x'); }
    fs::create_hard_link(dir / "linked.png", dir / "linked-too.png");  // so it is written in place
    const ToolRun r = RunShell("exec " + std::string(kStrace) + "-f -qq -y -o " + P("trace") + " -e trace=pwrite64 " +
                               "-e inject=pwrite64:signal=SIGTERM:when=1 " TBHOST_PATH " " + RenderArgs(P("linked.png")));
    EXPECT_EQ(r.signal, SIGTERM) << r.status << " " << r.err;
    const std::vector<std::string> calls = Lines(Bytes(P("trace")));
    ASSERT_FALSE(calls.empty());
    ASSERT_NE(calls.front().find("linked.png>"), std::string::npos) << "the signal went to another write: " << calls.front();
    fs::remove(dir / "trace");
    const std::string bytes = Bytes(P("linked.png"));
    ASSERT_GE(bytes.size(), 12u);
    EXPECT_LT(bytes.size(), 200000u) << "the old tail is still there";
    EXPECT_EQ(bytes.substr(bytes.size() - 8), std::string("IEND\xae\x42\x60\x82", 8));
    EXPECT_TRUE(IsPng(P("linked.png")));
    EXPECT_EQ(Bytes(P("linked-too.png")), bytes);
    ExpectOnly({"layer.png", "linked.png", "linked-too.png"});
}
