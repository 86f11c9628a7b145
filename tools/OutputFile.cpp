#include "OutputFile.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>
#include <stdexcept>
#include <vector>

#include "InterruptCleanup.h"
#include "ToolErrors.h"
#include "host/Png.h"

namespace {

constexpr int kMaxLinks = 40;   // as the kernel allows in one path
constexpr int kMaxTries = 100;  // fresh temporary names tried before giving up

std::string DirectoryOf(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// A folder as messages name it: with its final slash.
std::string FolderText(const std::string &folder) { return folder == "/" ? folder : folder + "/"; }

std::string NameOf(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Descriptor(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// A descriptor of tbhost's own, kept clear of 0, 1 and 2: should one of those be closed, no
// file of the output's may take its place (and a report meant for the terminal with it).
int Above2(int fd) {
    if (fd < 0 || fd > 2) return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    const int err = errno;
    ::close(fd);
    errno = err;
    return moved;
}

bool ReadLink(const std::string &path, std::string &link) {
    // The size lstat gives is only a hint (/proc's links all say 64): grow until it fits.
    link.assign(256, '\0');
    ssize_t n;
    while ((n = ::readlink(path.c_str(), link.data(), link.size())) >= ssize_t(link.size())) link.resize(link.size() * 2);
    if (n < 0) return false;
    link.resize(size_t(n));
    return true;
}

bool SameFile(const struct stat &a, const struct stat &b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The descriptor of this process that a path names through /proc's links (/dev/stdout,
// /dev/fd/N, /proc/self/fd/N, /proc/<pid>/fd/N, /proc/thread-self/fd/N), or -1. Links are
// followed here only to recognise that; what the path opens is the kernel's answer.
int OwnDescriptor(const std::string &path) {
    if (path == "-") return STDOUT_FILENO;
    std::vector<std::string> rest;  // the components still to walk, the next one last
    auto push = [&rest](const std::string &p) {
        std::vector<std::string> parts;
        for (size_t start = 0; start <= p.size();) {
            const size_t slash = std::min(p.find('/', start), p.size());
            parts.push_back(p.substr(start, slash - start));
            start = slash + 1;
        }
        rest.insert(rest.end(), parts.rbegin(), parts.rend());
    };
    std::string at;  // the folder reached, absolute ("" is the root)
    if (path.empty()) return -1;
    if (path[0] != '/') {
        char cwd[PATH_MAX];
        if (!::getcwd(cwd, sizeof cwd)) return -1;
        at = std::strcmp(cwd, "/") == 0 ? "" : cwd;
    }
    push(path);
    const std::string self = "/proc/" + std::to_string(::getpid());
    auto ownFdFolder = [&self](const std::string &f) {
        if (f == self + "/fd") return true;
        const std::string task = self + "/task/";
        if (f.compare(0, task.size(), task) != 0 || f.size() < task.size() + 4) return false;
        const std::string tid = f.substr(task.size(), f.size() - task.size() - 3);
        return f.compare(f.size() - 3, 3, "/fd") == 0 && !tid.empty() && tid.find_first_not_of("0123456789") == std::string::npos;
    };
    for (int links = 0; !rest.empty();) {
        const std::string c = rest.back();
        rest.pop_back();
        if (c.empty() || c == ".") continue;
        if (c == "..") {
            at.erase(at.empty() ? 0 : at.rfind('/'));
            continue;
        }
        if (rest.empty() && ownFdFolder(at) && c.size() < 10 && c.find_first_not_of("0123456789") == std::string::npos)
            return std::atoi(c.c_str());
        const std::string next = at + "/" + c;
        struct stat st {};
        if (::lstat(next.c_str(), &st) != 0) return -1;
        if (!S_ISLNK(st.st_mode)) {
            at = next;
            continue;
        }
        std::string link;
        if (++links > kMaxLinks || !ReadLink(next, link) || link.empty()) return -1;
        if (link[0] == '/') at.clear();
        push(link);
    }
    return -1;
}

// A short fresh name for the temporary file beside the output.
std::string TemporaryName() {
    static const char kLetters[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    static std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
    std::string name = ".tbhost-";
    for (int i = 0; i < 6; ++i) name += kLetters[pick(random)];
    return name;
}

// Why a folder cannot take the output, in words a user can act on; `reaching` when the folder
// itself could not be opened, rather than a file made in it.
std::string FolderReason(int err, bool reaching) {
    switch (err) {
    case ENOENT: return "no such folder";
    case ENOTDIR: return "not a folder";
    case EACCES:
    case EPERM: return reaching ? "no permission to reach it" : "no permission to create files in it";
    default: return std::strerror(err);
    }
}

bool HasCapability(int capability) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    return (data[capability / 32].effective >> (capability % 32)) & 1u;
}

// Whether the file system of a folder has no block left for this process (root may use the
// blocks kept for it).
bool NoFreeSpace(int folder) {
    struct statvfs vfs {};
    if (::fstatvfs(folder, &vfs) != 0) return false;
    return (HasCapability(CAP_SYS_RESOURCE) ? vfs.f_bfree : vfs.f_bavail) == 0;
}

// The folder's append-only or immutable flag: files can be made in the one, but never removed.
bool FolderLocked(int folder) {
    const int readable = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (readable < 0) return false;
    int flags = 0;
    const bool locked = ::ioctl(readable, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL));
    ::close(readable);
    return locked;
}

bool MountOf(int fd, uint64_t &id, bool &root) {
    struct statx sx {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &sx) != 0 || !(sx.stx_mask & STATX_MNT_ID)) return false;
    id = sx.stx_mnt_id;
    root = (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT);
    return true;
}

// The names of a file's extended attributes; none where the file system keeps none.
bool XattrNames(int fd, std::vector<std::string> &names) {
    names.clear();
    ssize_t size = ::flistxattr(fd, nullptr, 0);
    if (size < 0) return errno == ENOTSUP;
    std::vector<char> list(size_t(size) + 1);
    if ((size = ::flistxattr(fd, list.data(), list.size())) < 0) return false;
    for (size_t at = 0; at < size_t(size); at += std::strlen(list.data() + at) + 1) names.emplace_back(list.data() + at);
    return true;
}

// Gives `to` the owner, group, mode, ACLs and extended attributes of `from`, as they are now;
// false when any of it cannot be given, or does not come out the same.
bool CopyAttributes(int from, int to) {
    struct stat old {}, now {};
    if (::fstat(from, &old) != 0 || ::fstat(to, &now) != 0) return false;
    if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) && ::fchown(to, old.st_uid, old.st_gid) != 0) return false;
    if (::fchmod(to, old.st_mode & 07777) != 0) return false;
    std::vector<std::string> names, theirs;
    if (!XattrNames(from, names) || !XattrNames(to, theirs)) return false;
    for (const std::string &n : theirs) {  // an ACL the folder gave the new file by default, say
        bool kept = false;
        for (const std::string &m : names) kept |= m == n;
        if (!kept && ::fremovexattr(to, n.c_str()) != 0) return false;
    }
    for (const std::string &n : names) {
        std::vector<char> value;
        ssize_t size;
        do {
            if ((size = ::fgetxattr(from, n.c_str(), nullptr, 0)) < 0) return false;
            value.resize(size_t(size) + 1);
        } while ((size = ::fgetxattr(from, n.c_str(), value.data(), value.size())) < 0 && errno == ERANGE);
        if (size < 0 || ::fsetxattr(to, n.c_str(), value.data(), size_t(size), 0) != 0) return false;
    }
    return ::fstat(to, &now) == 0 && now.st_uid == old.st_uid && now.st_gid == old.st_gid &&
           (now.st_mode & 07777) == (old.st_mode & 07777);
}

}  // namespace

OutputFile::OutputFile(const std::string &path) : path(path) {
    InterruptCleanup::Install();
    try {
        outcome = Decide();
    } catch (...) {
        Release();
        throw;
    }
}

OutputFile::~OutputFile() { Release(); }

// The one decision: what the path is, as the kernel opens it, says how it is written.
OutputFile::Outcome OutputFile::Decide() {
    const int descriptor = OwnDescriptor(path);
    if (descriptor >= 0 && ReserveDescriptor(descriptor)) return Outcome::WriteDescriptor;
    node = Above2(::open(path.c_str(), O_PATH | O_CLOEXEC));
    if (node < 0) {
        const int err = errno;
        struct stat st {};
        if (err != ENOENT || ::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return DecideMissing(err);
        CreateThroughLink();  // a dangling link: the kernel makes its target, as for cat >
    }
    struct stat st {};
    if (::fstat(node, &st) != 0) Fail(std::strerror(errno));
    known = true;
    device = st.st_dev;
    inode = st.st_ino;
    if (S_ISDIR(st.st_mode)) Fail("it is a folder");
    if (!S_ISREG(st.st_mode)) {
        // A pipe or a device: written as it is, opened in Open, since a pipe waits for a reader.
        if (::faccessat(AT_FDCWD, Descriptor(node).c_str(), W_OK, AT_EACCESS) != 0) Fail(std::strerror(errno));
        return Outcome::WriteDescriptor;
    }
    OpenForWriting();
    return DecideNamed(st);
}

// An existing regular file: replaced where that keeps everything it is, else written in place.
OutputFile::Outcome OutputFile::DecideNamed(const struct stat &st) {
    if (!Locate() || WhyNotReplace(st) || !ReserveReplacement()) return Outcome::WriteInPlace;
    return Outcome::Replace;
}

// A path the kernel does not open: a new file in its folder, or the folder's reason why not.
OutputFile::Outcome OutputFile::DecideMissing(int err) {
    folder = DirectoryOf(path);
    name = NameOf(path);
    folderFd = Above2(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folderFd < 0) FailFolder(FolderReason(errno, true));
    const long nameMax = ::fpathconf(folderFd, _PC_NAME_MAX);
    if (nameMax > 0 && name.size() > size_t(nameMax))
        Fail("its name is " + std::to_string(name.size()) + " bytes long, and names in " + FolderText(folder) +
             " go up to " + std::to_string(nameMax));
    if (err != ENOENT) Fail(std::strerror(err));
    if (name.empty() || name == "." || name == "..") Fail("it is a folder");  // "new/", say
    if (::faccessat(folderFd, ".", W_OK | X_OK, AT_EACCESS) != 0) FailFolder(FolderReason(errno, false));
    if (FolderLocked(folderFd)) FailFolder("it is append-only, and a file made in it could never be removed");
    if (NoFreeSpace(folderFd)) Fail(std::strerror(ENOSPC));
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
    ReserveTemporary();
    return Outcome::Replace;
}

// Whether `descriptor`, which the path names through /proc, is open and what the path opens;
// false when the path reaches another file after all (the kernel's word is the last).
bool OutputFile::ReserveDescriptor(int descriptor) {
    struct stat st {}, named {};
    if (::fstat(descriptor, &st) != 0)
        Fail(descriptor == STDOUT_FILENO ? "standard output is closed"
                                         : "descriptor " + std::to_string(descriptor) + " is not open");
    if (path != "-" && (::stat(path.c_str(), &named) != 0 || !SameFile(st, named))) return false;
    if (S_ISDIR(st.st_mode)) Fail("it is a folder");
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY || (flags & O_PATH)) Fail(std::strerror(EBADF));
    own = descriptor;
    known = true;
    device = st.st_dev;
    inode = st.st_ino;
    return true;
}

// The final name is a link to nothing: the kernel creates its target through it (with every
// protection it applies to links), and that new empty file is then one to replace, removed
// again should anything fail.
void OutputFile::CreateThroughLink() {
    InterruptCleanup::Hold hold;  // no signal between the file made and the file kept to remove
    node = Above2(::open(path.c_str(), O_RDWR | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666));
    if (node < 0) Fail(std::strerror(errno));
    if (Locate() && InterruptCleanup::Track(InterruptCleanup::kCreated, folderFd, name.c_str())) created = true;
}

// Where the file the kernel opened lives: its folder and name, confirmed to be that very file.
// False for a file no name leads to any more (an open file behind /proc, say).
bool OutputFile::Locate() {
    if (folderFd >= 0) return true;
    std::string where;
    if (!ReadLink(Descriptor(node), where) || where.empty() || where[0] != '/') return false;
    const std::string dir = DirectoryOf(where), base = NameOf(where);
    const int opened = Above2(::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat st {}, there {};
    if (opened < 0) return false;
    if (::fstat(node, &st) != 0 || ::fstatat(opened, base.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 ||
        !SameFile(st, there)) {
        ::close(opened);
        return false;
    }
    folderFd = opened;
    folder = dir;
    name = base;
    return true;
}

// The existing file opened for writing now, without truncating it: whatever `cat >` would be
// refused (no permission, an append-only or immutable file, a read-only file system) is refused
// here, before the render, in the system's words.
void OutputFile::OpenForWriting() {
    target = Above2(::open(Descriptor(node).c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (target < 0 && errno == EACCES) target = Above2(::open(Descriptor(node).c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
    if (target < 0) Fail(std::strerror(errno));
}

// What keeps a rename from leaving the file as it was, or from being allowed; nullptr if none.
const char *OutputFile::WhyNotReplace(const struct stat &st) const {
    if (st.st_nlink > 1) return "the other hard links would keep the old picture";
    uint64_t fileMount = 0, folderMount = 0;
    bool root = false, folderRoot = false;
    if (MountOf(target, fileMount, root) && MountOf(folderFd, folderMount, folderRoot) &&
        (root || fileMount != folderMount))
        return "a bind mount cannot be renamed over";
    if (::faccessat(folderFd, ".", W_OK | X_OK, AT_EACCESS) != 0) return "the folder takes no new file";
    struct stat dir {};
    if (::fstat(folderFd, &dir) == 0 && (dir.st_mode & S_ISVTX) && dir.st_uid != ::geteuid() &&
        st.st_uid != ::geteuid() && !HasCapability(CAP_FOWNER))
        return "the sticky folder lets only the file's owner replace it";
    if (FolderLocked(folderFd)) return "the folder is append-only or immutable";
    if (NoFreeSpace(folderFd)) return "the folder has no space for a second file";
    return nullptr;
}

// The temporary file, tried now with the old file's owner, group, mode and attributes: false
// (and no temporary file) where it cannot take them all.
bool OutputFile::ReserveReplacement() {
    ReserveTemporary();
    if (CopyAttributes(target, fd)) return true;
    DropTemporary();
    return false;
}

// The temporary file beside the name replaced, made now, so that every reason the folder may
// have to refuse it comes before the render.
void OutputFile::ReserveTemporary() {
    for (int tries = 1; fd < 0; ++tries) {
        const std::string candidate = TemporaryName();
        fd = Above2(InterruptCleanup::CreateTracked(folderFd, candidate.c_str()));
        if (fd >= 0) temp = candidate;
        else if (errno != EEXIST || tries == kMaxTries) FailFolder(FolderReason(errno, false));
    }
}

void OutputFile::DropTemporary() {
    if (fd >= 0) ::close(fd);
    fd = -1;
    if (temp.empty()) return;
    ::unlinkat(folderFd, temp.c_str(), 0);
    InterruptCleanup::Untrack(InterruptCleanup::kTemporary);
    temp.clear();
}

void OutputFile::Release() {
    DropTemporary();
    if (created) {
        // The file made through a link, unless something else has taken its name since.
        struct stat st {}, there {};
        if (::fstat(node, &st) == 0 && ::fstatat(folderFd, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
            SameFile(st, there))
            ::unlinkat(folderFd, name.c_str(), 0);
        InterruptCleanup::Untrack(InterruptCleanup::kCreated);  // before the folder's descriptor can be reused
        created = false;
    }
    for (int *d : {&target, &node, &folderFd}) {
        if (*d >= 0) ::close(*d);
        *d = -1;
    }
}

void OutputFile::Fail(const std::string &reason) const { throw std::runtime_error("cannot write " + path + ": " + reason); }

void OutputFile::FailFolder(const std::string &reason) const {
    throw std::runtime_error("cannot write into " + FolderText(folder) + ": " + reason);
}

void OutputFile::Open() {
    if (opened) return;
    opened = true;
    if (outcome != Outcome::WriteDescriptor) return;
    fd = own >= 0 ? ::fcntl(own, F_DUPFD_CLOEXEC, 3) : Above2(::open(Descriptor(node).c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
    if (fd < 0) Fail(std::strerror(errno));
}

void OutputFile::RefuseSameFileAs(const std::string &input, const std::string &role) const {
    struct stat st {};
    if (::stat(input.c_str(), &st) == 0 && IsOutput(st))
        throw UsageError("the output " + path + " is the " + role + " " + input + "; choose another output");
}

bool OutputFile::IsStandardOutput() const {
    struct stat st {};
    return own == STDOUT_FILENO || (::fstat(STDOUT_FILENO, &st) == 0 && IsOutput(st));
}

bool OutputFile::IsOutput(const struct stat &st) const { return known && st.st_dev == device && st.st_ino == inode; }

void OutputFile::Write(const HostImage &image) {
    Open();
    switch (outcome) {
    case Outcome::Replace: Replace(image); break;
    case Outcome::WriteInPlace: WriteInPlace(image); break;
    case Outcome::WriteDescriptor: WriteDescriptor(image); break;
    }
}

// A close can be the first to report a failed write (NFS, say): it is checked like one.
void OutputFile::CloseWritten() {
    const int written = fd;
    fd = -1;
    if (::close(written) != 0) Fail(std::strerror(errno));
}

// "wrote" means on the disk: the rename too, through the folder, or the whole file system where
// the folder cannot be read.
void OutputFile::SyncFolder(int written) const {
    const int readable = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int synced = readable >= 0 ? ::fsync(readable) : ::syncfs(written);
    const int err = errno;
    if (readable >= 0) ::close(readable);
    if (synced != 0 && err != EINVAL) Fail(std::strerror(err));
}

void OutputFile::Replace(const HostImage &image) {
    Png::Write(fd, path, image);
    // The old file's owner, group, mode and attributes as they are now, after the render; should
    // they no longer be given, the old file is written in place instead.
    if (target >= 0 && !CopyAttributes(target, fd)) {
        DropTemporary();
        outcome = Outcome::WriteInPlace;
        WriteInPlace(image);
        return;
    }
    if (target < 0 && ::fchmod(fd, mode) != 0) Fail(std::strerror(errno));
    if (::fsync(fd) != 0) Fail(std::strerror(errno));
    {
        InterruptCleanup::Hold hold;  // renamed and no longer to remove, as one step
        if (::renameat(folderFd, temp.c_str(), folderFd, name.c_str()) != 0) Fail(std::strerror(errno));
        InterruptCleanup::Untrack(InterruptCleanup::kTemporary);
        InterruptCleanup::Untrack(InterruptCleanup::kCreated);
        temp.clear();
        created = false;
    }
    SyncFolder(fd);
    CloseWritten();
}

// The whole picture first, and its space, so that a full disk or a failed encoding leaves every
// old byte as it was; then over the old bytes with the signals held, so that none is cut short.
void OutputFile::WriteInPlace(const HostImage &image) {
    fd = target;
    target = -1;
    const std::vector<unsigned char> bytes = Png::Encode(image, path);
    if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(bytes.size())) != 0) {
        const int err = errno == EOPNOTSUPP ? ::posix_fallocate(fd, 0, off_t(bytes.size())) : errno;
        if (err != 0) Fail(std::strerror(err));
    }
    InterruptCleanup::Hold hold;
    for (size_t at = 0; at < bytes.size();) {
        const ssize_t n = ::pwrite(fd, bytes.data() + at, bytes.size() - at, off_t(at));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) Fail(std::strerror(errno));
        at += size_t(n);
    }
    if (::ftruncate(fd, off_t(bytes.size())) != 0 || ::fsync(fd) != 0) Fail(std::strerror(errno));
    created = false;
    InterruptCleanup::Untrack(InterruptCleanup::kCreated);
    CloseWritten();
}

// A descriptor is written from where it stands: what came before it and what follows stay.
void OutputFile::WriteDescriptor(const HostImage &image) {
    Png::Write(fd, path, image);
    CloseWritten();
}
