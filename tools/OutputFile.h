// Where tbhost writes a picture, decided before anything is rendered. A regular file, or a
// path that does not exist, is written through a temporary file beside it and renamed into
// place, keeping an existing file's mode (a new one follows the umask). A symbolic link is
// followed, so that its target is what gets replaced. Anything else (a device, a pipe, or an
// open file reached through /proc such as /dev/stdout) is opened and written in place, never
// replaced. A directory is refused.
#pragma once

#include <sys/types.h>

#include <string>

#include "host/HostImage.h"

class OutputFile {
public:
    // Throws std::runtime_error naming the path when it cannot be an output.
    explicit OutputFile(const std::string &path);

    // Refuses an input (role: "layer", "texture") that is this very file, however reached.
    void RefuseSameFileAs(const std::string &input, const std::string &role) const;

    // Whether the output is this process's standard output (-o /dev/stdout, say), where no
    // report may go.
    bool IsStandardOutput() const;

    // Writes the image as PNG; on failure throws, leaving the old file or nothing behind.
    void Write(const HostImage &image) const;

private:
    void Replace(const HostImage &image) const;
    void WriteInPlace(const HostImage &image) const;
    void WritePng(const std::string &temp, const HostImage &image) const;
    [[noreturn]] void Fail(const std::string &reason) const;

    std::string path;    // as the user gave it, for messages
    std::string target;  // the name replaced (every symbolic link followed), or written in place
    bool exists = false;
    bool inPlace = false;
    dev_t device = 0;
    ino_t inode = 0;
    mode_t mode = 0;     // of the file written
};
