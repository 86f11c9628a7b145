#include "OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <stdexcept>

#include "InterruptCleanup.h"
#include "host/Png.h"

namespace {

constexpr int kMaxLinks = 40;  // as the kernel allows in one path
constexpr int kMaxTries = 100;  // fresh temporary names tried before giving up

std::string DirectoryOf(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// A directory as messages name it: with its final slash.
std::string FolderText(const std::string &folder) { return folder == "/" ? folder : folder + "/"; }

std::string NameOf(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path with every symbolic link along the final name followed; the target need not exist.
std::string FollowLinks(const std::string &path) {
    std::string current = path;
    for (int hops = 0; hops <= kMaxLinks; ++hops) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        // The size lstat gives is only a hint (/proc's links all say 64): grow until it fits.
        std::string link(size_t(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        ssize_t n;
        while ((n = ::readlink(current.c_str(), link.data(), link.size())) >= ssize_t(link.size()))
            link.resize(link.size() * 2);
        if (n < 0) throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
        link.resize(size_t(n));
        current = link[0] == '/' ? link : DirectoryOf(current) + "/" + link;
    }
    throw std::runtime_error("cannot write " + path + ": " + std::strerror(ELOOP));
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

// Why a directory cannot take the output, in words a user can act on; `reaching` when the
// directory itself could not be opened, rather than a file made in it.
std::string FolderReason(int err, bool reaching) {
    switch (err) {
    case ENOENT: return "no such folder";
    case ENOTDIR: return "not a folder";
    case EACCES:
    case EPERM: return reaching ? "no permission to reach it" : "no permission to create files in it";
    case EROFS: return "read-only file system";
    default: return std::strerror(err);
    }
}

}  // namespace

OutputFile::OutputFile(const std::string &path) : path(path), target(FollowLinks(path)) {
    InterruptCleanup::Install();
    try {
        // What the path reaches is the kernel's answer: /proc's links (/dev/stdout) name no path.
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode)) Fail("it is a directory");
            exists = true;
            device = st.st_dev;
            inode = st.st_ino;
            mode = st.st_mode & 0777;  // never set-id bits on a file written anew
            owner = st.st_uid;
            group = st.st_gid;
            if (::access(path.c_str(), W_OK) != 0) Fail(std::strerror(errno));
            // A file whose name the links do not lead to (an open file behind /proc) is written
            // in place, as is anything that is not a regular file.
            struct stat named {};
            inPlace = !S_ISREG(st.st_mode) || ::stat(target.c_str(), &named) != 0 || named.st_dev != device ||
                      named.st_ino != inode;
            if (inPlace) target = path;
        } else if (errno != ENOENT && errno != ENOTDIR && errno != ENAMETOOLONG && errno != EACCES) {
            Fail(std::strerror(errno));
        } else {
            // A new file, or one the folder decides about: Reserve says which folder and why.
            const mode_t mask = ::umask(0);
            ::umask(mask);
            mode = 0666 & ~mask;
        }
        if (inPlace) OpenInPlace();
        else Reserve();
    } catch (...) {
        Release();
        throw;
    }
}

OutputFile::~OutputFile() { Release(); }

void OutputFile::Release() {
    if (fd >= 0) ::close(fd);
    fd = -1;
    if (!temp.empty()) {
        ::unlinkat(folderFd, temp.c_str(), 0);
        InterruptCleanup::Untrack();  // before the directory's descriptor can be reused
        temp.clear();
    }
    if (folderFd >= 0) ::close(folderFd);
    folderFd = -1;
}

void OutputFile::Fail(const std::string &reason) const { throw std::runtime_error("cannot write " + path + ": " + reason); }

void OutputFile::FailFolder(const std::string &reason) const {
    throw std::runtime_error("cannot write into " + FolderText(folder) + ": " + reason);
}

// The temporary file beside the name replaced, made now, so that every reason the folder may
// have to refuse it comes before the render.
void OutputFile::Reserve() {
    folder = DirectoryOf(target);
    name = NameOf(target);
    folderFd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) FailFolder(FolderReason(errno, true));
    const long nameMax = ::fpathconf(folderFd, _PC_NAME_MAX);
    if (nameMax > 0 && name.size() > size_t(nameMax))
        Fail("its name is " + std::to_string(name.size()) + " bytes long, and names in " + FolderText(folder) +
             " go up to " + std::to_string(nameMax));
    for (int tries = 1; fd < 0; ++tries) {
        const std::string candidate = TemporaryName();
        fd = InterruptCleanup::CreateTracked(folderFd, candidate.c_str());
        if (fd >= 0) temp = candidate;
        else if (errno != EEXIST || tries == kMaxTries) FailFolder(FolderReason(errno, false));
    }
}

void OutputFile::OpenInPlace() {
    fd = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) Fail(std::strerror(errno));
}

void OutputFile::RefuseSameFileAs(const std::string &input, const std::string &role) const {
    struct stat st {};
    if (exists && ::stat(input.c_str(), &st) == 0 && st.st_dev == device && st.st_ino == inode)
        throw std::runtime_error("the output " + path + " is the " + role + " " + input + "; choose another output");
}

bool OutputFile::IsStandardOutput() const {
    struct stat st {};
    return exists && ::fstat(STDOUT_FILENO, &st) == 0 && st.st_dev == device && st.st_ino == inode;
}

void OutputFile::Write(const HostImage &image) {
    if (inPlace) WriteInPlace(image);
    else Replace(image);
}

// A close can be the first to report a failed write (NFS, say): it is checked like one.
void OutputFile::CloseWritten() {
    const int written = fd;
    fd = -1;
    if (::close(written) != 0) Fail(std::strerror(errno));
}

void OutputFile::Replace(const HostImage &image) {
    Png::Write(fd, path, image);
    // The old file's owner and group, where this process may give them (a user may give a group
    // it is in); then its mode, which a change of owner may have cut.
    if (exists && ::fchown(fd, owner, group) != 0) {
        if (errno != EPERM) Fail(std::strerror(errno));
        if (::fchown(fd, uid_t(-1), group) != 0 && errno != EPERM) Fail(std::strerror(errno));
    }
    if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0) Fail(std::strerror(errno));
    CloseWritten();
    if (::renameat(folderFd, temp.c_str(), folderFd, name.c_str()) != 0) Fail(std::strerror(errno));
    InterruptCleanup::Untrack();
    temp.clear();
}

void OutputFile::WriteInPlace(const HostImage &image) {
    // A regular file behind /proc is emptied first, so that no old bytes follow the picture.
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0) Fail(std::strerror(errno));
    Png::Write(fd, path, image);
    CloseWritten();
}
