// Where tbhost writes a picture, decided and made ready before anything is rendered. A regular
// file, or a path that does not exist, is written into a temporary file made at once beside it
// (a short name: ".tbhost-" and a random part, so that any name the folder takes works) and
// renamed into place, keeping an existing file's mode, and its owner and group where the
// process may set them (a new one follows the umask). A symbolic link is followed, so that its
// target is what gets replaced. Anything else (a device, a pipe, or an open file reached
// through /proc such as /dev/stdout) is opened at once and written in place, never replaced:
// no temporary file, so TMPDIR plays no part. A directory is refused. The temporary file goes
// on failure and on Ctrl-C, SIGTERM and SIGHUP (see InterruptCleanup).
#pragma once

#include <sys/types.h>

#include <string>

#include "host/HostImage.h"

class OutputFile {
public:
    // Throws std::runtime_error naming the path, or its folder and why, when it cannot be an
    // output. Opening a pipe waits for its reader.
    explicit OutputFile(const std::string &path);
    ~OutputFile();
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // Refuses an input (role: "layer", "texture") that is this very file, however reached.
    void RefuseSameFileAs(const std::string &input, const std::string &role) const;

    // Whether the output is this process's standard output (-o /dev/stdout, say), where no
    // report may go.
    bool IsStandardOutput() const;

    void Open() {}

    // Writes the image as PNG, once; on failure throws, leaving the old file or nothing behind.
    void Write(const HostImage &image);

private:
    void Reserve();
    void OpenInPlace();
    void Replace(const HostImage &image);
    void WriteInPlace(const HostImage &image);
    void CloseWritten();
    void Release();
    [[noreturn]] void Fail(const std::string &reason) const;
    [[noreturn]] void FailFolder(const std::string &reason) const;

    std::string path;    // as the user gave it, for messages
    std::string target;  // the name replaced (every symbolic link followed), or written in place
    std::string folder;  // the directory of the name replaced
    std::string name;    // the name replaced, inside that directory
    std::string temp;    // the temporary file's name inside it, while it exists
    bool exists = false;
    bool inPlace = false;
    dev_t device = 0;
    ino_t inode = 0;
    mode_t mode = 0;     // of the file written
    uid_t owner = uid_t(-1);
    gid_t group = gid_t(-1);
    int folderFd = -1;   // the directory, for the temporary file and the rename
    int fd = -1;         // the temporary file, or the file written in place
};
