// Where tbhost writes a picture: decided once, before anything is rendered, as the kernel
// would open the path for `cat > PATH`, and so that the file written stays what it was.
//   Replace          a regular file with a name (or a path that does not exist yet) is written
//                    into a temporary file made at once beside it (".tbhost-" and six random
//                    letters, so that any name the folder takes works), given the old file's
//                    owner, group, mode, ACLs and extended attributes, and renamed into place.
//   WriteInPlace     a regular file that cannot be replaced keeping all of that (more than one
//                    hard link, a bind mount, a folder that refuses the rename or is full, an
//                    owner this process cannot give back), or that no name leads to any more, is
//                    overwritten: the whole picture is encoded and its space reserved before the
//                    first old byte changes.
//   WriteDescriptor  one of tbhost's own descriptors (-, /dev/stdout, /dev/fd/N) is written at
//                    its offset, never reopened or truncated; a pipe or a device is opened and
//                    written as it is.
// Links are the kernel's to follow. What is refused (a folder, no permission, an append-only
// file, no space for a new file) is refused before the render with the system's words.
// What tbhost made goes on failure and on a signal (see InterruptCleanup).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "host/HostImage.h"

class OutputFile {
public:
    // Decides, and reserves what the outcome needs, without ever waiting: a pipe is not opened
    // yet. Throws std::runtime_error naming the path, or its folder and why, when it cannot be
    // an output.
    explicit OutputFile(const std::string &path);
    ~OutputFile();
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // Opens a pipe or a device for writing, which may wait for a reader; nothing otherwise.
    void Open();

    // Refuses, as a usage error, an input (role: "layer", "texture", "module") that is this
    // very file, however reached.
    void RefuseSameFileAs(const std::string &input, const std::string &role) const;

    // Whether the output is this process's standard output (-o -, say), where no report may go.
    bool IsStandardOutput() const;

    // Writes the image as PNG, once; on failure throws, leaving the old file or nothing behind.
    void Write(const HostImage &image);

private:
    enum class Outcome { Replace, WriteInPlace, WriteDescriptor };

    bool IsOutput(const struct stat &st) const;  // the file written, once it is known

    Outcome Decide();
    Outcome DecideNamed(const struct stat &st);
    Outcome DecideMissing(int err);
    bool ReserveDescriptor(int descriptor);
    void CreateThroughLink();
    bool Locate();
    void OpenForWriting();
    const char *WhyNotReplace(const struct stat &st) const;
    bool ReserveReplacement();
    void ReserveTemporary();
    void DropTemporary();

    void Replace(const HostImage &image);
    void WriteInPlace(const HostImage &image);
    void WriteDescriptor(const HostImage &image);
    void SyncFolder(int written) const;
    void CloseWritten();
    void Release();
    [[noreturn]] void Fail(const std::string &reason) const;
    [[noreturn]] void FailFolder(const std::string &reason) const;

    std::string path;     // as the user gave it, for messages
    Outcome outcome = Outcome::Replace;
    std::string folder;   // the folder of the name replaced, for messages
    std::string name;     // the name replaced, inside that folder
    std::string temp;     // the temporary file's name inside it, while it exists
    bool known = false;   // whether device and inode are the output's (it exists)
    bool created = false; // made through a dangling link: removed again on failure
    bool opened = false;
    dev_t device = 0;
    ino_t inode = 0;
    mode_t mode = 0;      // of a new file
    int own = -1;         // the descriptor of tbhost's own that is the output, or -1
    int node = -1;        // the file as the kernel opened the path (O_PATH)
    int folderFd = -1;    // the folder, for the temporary file and the rename
    int target = -1;      // the existing file open for writing (in place, and its attributes)
    int fd = -1;          // the temporary file, or the descriptor written
};
