// Resources embedded in the module file, so that a host can read them without loading the
// module. Each record in the section is a header followed by the resource's bytes.
#pragma once

#include <cstdint>

#define TB2_RESOURCE_SECTION ".tb2_rsrc"

struct ResourceHeader {
    char magic[8];        // "TB2RSRC"
    uint32_t type;        // four-character code, e.g. 'PIPL'
    uint16_t id;
    uint16_t language;
    uint32_t size;        // bytes of resource data that follow
};
static_assert(sizeof(ResourceHeader) == 20, "packed header");

constexpr char kResourceMagic[8] = {'T', 'B', '2', 'R', 'S', 'R', 'C', '\0'};

// A four-character code as a number whose most significant byte is the first character.
constexpr uint32_t FourCC(const char (&code)[5]) {
    return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
           (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
}
