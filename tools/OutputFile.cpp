#include "OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "host/Png.h"

namespace {

constexpr int kMaxLinks = 40;  // as the kernel allows in one path

std::string DirectoryOf(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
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

// Removes a temporary file unless it was renamed into place.
struct TempFile {
    std::string name;
    bool kept = false;
    ~TempFile() {
        if (!name.empty() && !kept) ::unlink(name.c_str());
    }
};

// Reserves a fresh name from a mkstemp pattern.
void Reserve(TempFile &temp, std::string pattern, const std::string &path) {
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
    ::close(fd);
    temp.name = pattern;
}

}  // namespace

OutputFile::OutputFile(const std::string &path) : path(path), target(FollowLinks(path)) {
    // What the path reaches is the kernel's answer: /proc's links (/dev/stdout) name no path.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) Fail("it is a directory");
        exists = true;
        device = st.st_dev;
        inode = st.st_ino;
        mode = st.st_mode & 0777;  // never set-id bits on a file the writer now owns
        if (::access(path.c_str(), W_OK) != 0) Fail(std::strerror(errno));
        // A file whose name the links do not lead to (an open file behind /proc) is written
        // in place, as is anything that is not a regular file.
        struct stat named {};
        inPlace = !S_ISREG(st.st_mode) || ::stat(target.c_str(), &named) != 0 || named.st_dev != device ||
                  named.st_ino != inode;
        if (inPlace) target = path;
    } else if (errno != ENOENT) {
        Fail(std::strerror(errno));
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
}

void OutputFile::Fail(const std::string &reason) const { throw std::runtime_error("cannot write " + path + ": " + reason); }

void OutputFile::RefuseSameFileAs(const std::string &input, const std::string &role) const {
    struct stat st {};
    if (exists && ::stat(input.c_str(), &st) == 0 && st.st_dev == device && st.st_ino == inode)
        throw std::runtime_error("the output " + path + " is the " + role + " " + input + "; choose another output");
}

bool OutputFile::IsStandardOutput() const {
    struct stat st {};
    return exists && ::fstat(STDOUT_FILENO, &st) == 0 && st.st_dev == device && st.st_ino == inode;
}

void OutputFile::WritePng(const std::string &temp, const HostImage &image) const {
    try {
        Png::Write(temp, image);
    } catch (const Png::Error &e) {
        // Said of the user's path, not of the temporary file.
        const std::string message = e.what(), prefix = "cannot write " + temp + ": ";
        if (message.compare(0, prefix.size(), prefix) == 0) Fail(message.substr(prefix.size()));
        throw;
    }
}

void OutputFile::Write(const HostImage &image) const {
    if (inPlace) WriteInPlace(image);
    else Replace(image);
}

void OutputFile::Replace(const HostImage &image) const {
    TempFile temp;
    Reserve(temp, target + ".tbhost-XXXXXX", path);
    WritePng(temp.name, image);
    if (::chmod(temp.name.c_str(), mode) != 0 || ::rename(temp.name.c_str(), target.c_str()) != 0)
        Fail(std::strerror(errno));
    temp.kept = true;
}

void OutputFile::WriteInPlace(const HostImage &image) const {
    const char *dir = std::getenv("TMPDIR");
    TempFile temp;
    Reserve(temp, std::string(dir && *dir ? dir : "/tmp") + "/tbhost-XXXXXX", path);
    WritePng(temp.name, image);
    const int in = ::open(temp.name.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) Fail(std::strerror(errno));
    const int out = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
    if (out < 0) {
        const int e = errno;
        ::close(in);
        Fail(std::strerror(e));
    }
    char buf[1 << 16];
    int e = 0;
    for (;;) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n < 0) e = errno;
            break;
        }
        for (ssize_t done = 0; done < n && !e;) {
            const ssize_t w = ::write(out, buf + done, size_t(n - done));
            if (w < 0 && errno != EINTR) e = errno;
            else if (w > 0) done += w;
        }
        if (e) break;
    }
    ::close(in);
    if (::close(out) != 0 && !e) e = errno;
    if (e) Fail(std::strerror(e));
}
