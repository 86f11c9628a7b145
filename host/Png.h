// PNG files for the command-line host: a layer read from a PNG with alpha (8 or 16 bits per
// channel) and an output written as 8-bit, or 16-bit for deeper images. A write goes to a
// temporary file that is renamed into place, so no half-written output is left behind.
#pragma once

#include <stdexcept>
#include <string>

#include "HostImage.h"

class Png {
public:
    struct Error : std::runtime_error {
        using std::runtime_error::runtime_error;
    };

    // Reads a PNG as a host image of bitDepth 8, 16 or 32. A missing or unreadable file, or
    // one without alpha when requireAlpha is set, raises Error with a one-line message.
    static HostImage Read(const std::string &path, int bitDepth, bool requireAlpha = true);
    // Writes an image (straight ARGB) as an RGBA PNG: 8 bits per channel for an 8-bit image,
    // 16 for the others. Raises Error and leaves no file at path when it cannot.
    static void Write(const std::string &path, const HostImage &image);
};
