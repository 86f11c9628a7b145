// PNG files for the command-line host: a layer read from any PNG (one without alpha is opaque)
// and an output written as 8-bit, or 16-bit for deeper images.
#pragma once

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "HostImage.h"

class Png {
public:
    struct Error : std::runtime_error {
        using std::runtime_error::runtime_error;
    };

    // The largest image Read takes, judged from the file's header before any pixel is read.
    struct Limits {
        int maxSide = std::numeric_limits<int>::max();  // width and height, in pixels
        uint64_t maxBytes = std::numeric_limits<uint64_t>::max();  // decoded rows and image together
        // The renderer's texture limit, and a quarter of the machine's memory.
        static Limits ForThisMachine(int maxSide);
    };

    // Reads a PNG as a host image of bitDepth 8, 16 or 32: grey, palette and RGB, with or
    // without alpha or tRNS, at any bit depth, interlaced or not; one whose image decodes whole,
    // whatever follows it (no end chunk, a bad CRC after the image). A folder, a missing or
    // unreadable file, a damaged or 0 x 0 one, or one beyond the limits raises Error with a
    // one-line message in tbhost's words ("its image data is damaged"), libpng's after them.
    static HostImage Read(const std::string &path, int bitDepth, const Limits &limits);
    // Only what Read checks before decoding: that the file opens, is a PNG, has a readable
    // header and fits the limits. Cheap whatever the image's size; raises Error as Read does.
    struct Header {
        int width = 0, height = 0;
    };
    static Header ReadHeader(const std::string &path, int bitDepth, const Limits &limits);
    static HostImage Read(const std::string &path, int bitDepth);  // without limits
    // Writes an image (straight ARGB) as an RGBA PNG: 8 bits per channel for an 8-bit image,
    // 16 for the others, into a file made (or emptied) at path and flushed to the disk.
    // Raises Error and removes the file when it cannot. Where a user's picture goes, and how
    // it replaces what was there, is tbhost's OutputFile.
    static void Write(const std::string &path, const HostImage &image);
    // The same PNG into an open file (a device, a pipe, a file made beside the one it
    // replaces) from where it stands, left open for the caller to sync and close. A failed
    // write raises Error "cannot write NAME: " and the system's words for it.
    static void Write(int fd, const std::string &name, const HostImage &image);
    // The same PNG's bytes in memory, for a file that is overwritten only once all of them are
    // known; a failure raises Error "cannot write NAME: ".
    static std::vector<unsigned char> Encode(const HostImage &image, const std::string &name);
};
