// Reads a module's PiPL resource from the module file, without loading or running it.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

struct PiplProperty {
    uint32_t vendor = 0;
    uint32_t key = 0;
    std::vector<uint8_t> data;  // as stored, padding included
};

struct Pipl {
    uint16_t type = 0;  // the leading 16-bit number
    std::vector<PiplProperty> properties;

    const PiplProperty *Find(const char (&key)[5]) const;
    // Typed readers; each throws PiplError when the property is missing or malformed.
    uint32_t Code(const char (&key)[5]) const;
    uint32_t Long(const char (&key)[5]) const;
    uint16_t Short(const char (&key)[5]) const;
    std::pair<uint16_t, uint16_t> TwoShorts(const char (&key)[5]) const;
    std::string PString(const char (&key)[5]) const;
    std::string CString(const char (&key)[5]) const;
};

struct PiplError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string FourCCText(uint32_t code);
uint32_t FourCCValue(const char (&code)[5]);

// Parses PiPL bytes; throws PiplError with a clear message when they are malformed.
Pipl ParsePipl(const std::vector<uint8_t> &bytes);

struct ModuleResource {
    uint32_t type = 0;
    uint16_t id = 0;
    uint16_t language = 0;
    std::vector<uint8_t> data;
};

// The resources embedded in an ELF module's resource section; throws PiplError.
std::vector<ModuleResource> ReadModuleResources(const std::string &path);

// The module's PiPL ('PIPL', 16000); throws PiplError when it is missing or malformed.
Pipl ReadModulePipl(const std::string &path);
