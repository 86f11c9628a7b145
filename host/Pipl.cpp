/*
 * Treats a module purely as bytes. ReadModulePipl picks one record from those that
 * ReadModuleResources copies out of the ELF file, and ParsePipl splits it into properties, which
 * the typed readers of Pipl then look up by key. The results own their data, so none of them
 * depends on the file image once it has been read. Malformed input ends in a PiplError rather than
 * in a partial result.
 */
#include "Pipl.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "resources/ResourceSection.h"

namespace {

// Assembling the number byte by byte makes the result independent of the host's byte order and of
// the pointer's alignment. The bytes 01 02 00 00 give 513.
uint32_t Le32(const uint8_t *p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint16_t Le16(const uint8_t *p) { return uint16_t(p[0] | (p[1] << 8)); }

}  // namespace

uint32_t FourCCValue(const char (&code)[5]) { return FourCC(code); }

// The highest byte becomes the first character: 0x5049504C reads "PIPL".
std::string FourCCText(uint32_t code) {
    std::string s(4, ' ');
    for (int i = 0; i < 4; ++i) s[size_t(i)] = char((code >> (24 - 8 * i)) & 0xFF);
    return s;
}

// The first property with the key wins. The pointer refers into the properties vector, so it is
// valid only while that vector is unchanged.
const PiplProperty *Pipl::Find(const char (&key)[5]) const {
    const uint32_t k = FourCC(key);
    for (const PiplProperty &p : properties) {
        if (p.key == k) return &p;
    }
    return nullptr;
}

namespace {

// Lets the typed readers index the data without further checks up to minSize. The size compared
// includes padding, so a property with a stated length of 2 counts as 4 bytes.
const PiplProperty &Need(const Pipl &pipl, const char (&key)[5], size_t minSize) {
    const PiplProperty *p = pipl.Find(key);
    if (!p) throw PiplError(std::string("PiPL has no '") + key + "' property");
    if (p->data.size() < minSize) throw PiplError(std::string("PiPL property '") + key + "' is too short");
    return *p;
}

}  // namespace

uint32_t Pipl::Code(const char (&key)[5]) const { return Le32(Need(*this, key, 4).data.data()); }
uint32_t Pipl::Long(const char (&key)[5]) const { return Le32(Need(*this, key, 4).data.data()); }
uint16_t Pipl::Short(const char (&key)[5]) const { return Le16(Need(*this, key, 2).data.data()); }

std::pair<uint16_t, uint16_t> Pipl::TwoShorts(const char (&key)[5]) const {
    const PiplProperty &p = Need(*this, key, 4);
    return {Le16(p.data.data()), Le16(p.data.data() + 2)};
}

std::string Pipl::PString(const char (&key)[5]) const {
    const PiplProperty &p = Need(*this, key, 1);
    const size_t n = p.data[0];
    // The first byte counts the characters after it, so a text of 5 needs at least 6 bytes.
    if (1 + n > p.data.size()) throw PiplError(std::string("PiPL property '") + key + "' overruns its data");
    return std::string(reinterpret_cast<const char *>(p.data.data()) + 1, n);
}

std::string Pipl::CString(const char (&key)[5]) const {
    const PiplProperty &p = Need(*this, key, 1);
    // The search is limited to the property's own data; bytes after the first zero are ignored.
    const void *end = std::memchr(p.data.data(), 0, p.data.size());
    if (!end) throw PiplError(std::string("PiPL property '") + key + "' is not terminated");
    return std::string(reinterpret_cast<const char *>(p.data.data()),
                       static_cast<const uint8_t *>(end) - p.data.data());
}

// The header takes 10 bytes: the type at 0, four bytes that are not examined, and the count at 6.
// Each property then has 16 bytes of vendor, key, four more unexamined bytes and length, followed
// by its padded data. One property of length 5 makes 10 + 16 + 8 = 34 bytes.
Pipl ParsePipl(const std::vector<uint8_t> &bytes) {
    if (bytes.size() < 10) throw PiplError("PiPL is shorter than its header");
    Pipl pipl;
    pipl.type = Le16(bytes.data());
    if (pipl.type != 1) throw PiplError("PiPL does not start with version 1");
    const uint32_t count = Le32(bytes.data() + 6);
    size_t at = 10;
    // Nothing is reserved from the count, so an exaggerated one simply fails at the first property
    // that is not there.
    for (uint32_t i = 0; i < count; ++i) {
        // The offset never exceeds the size, so this unsigned subtraction cannot wrap.
        if (bytes.size() - at < 16) throw PiplError("PiPL property " + std::to_string(i + 1) + " is cut short");
        PiplProperty p;
        p.vendor = Le32(bytes.data() + at);
        p.key = Le32(bytes.data() + at + 4);
        const uint32_t length = Le32(bytes.data() + at + 12);
        at += 16;
        // Rounds up to a multiple of four: 5 becomes 8 and 4 stays 4. Widening first keeps a
        // length near the 32-bit limit from wrapping to a small number.
        const size_t padded = (size_t(length) + 3) & ~size_t(3);
        if (p.vendor != FourCC("8BIM")) throw PiplError("PiPL property " + std::to_string(i + 1) + " has an unknown vendor");
        if (bytes.size() - at < padded) throw PiplError("PiPL property '" + FourCCText(p.key) + "' overruns the resource");
        p.data.assign(bytes.begin() + long(at), bytes.begin() + long(at + padded));
        at += padded;
        pipl.properties.push_back(std::move(p));
    }
    if (at != bytes.size()) throw PiplError("PiPL has trailing bytes after its properties");
    return pipl;
}

std::vector<ModuleResource> ReadModuleResources(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw PiplError("cannot open module file " + path);
    const std::vector<uint8_t> image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (image.size() < sizeof(Elf64_Ehdr) || std::memcmp(image.data(), ELFMAG, SELFMAG) != 0 ||
        image[EI_CLASS] != ELFCLASS64) {
        throw PiplError(path + " is not a 64-bit ELF module");
    }
    Elf64_Ehdr eh;
    // Copied out rather than cast, because a byte buffer gives no guarantee of the alignment that
    // the ELF structures need.
    std::memcpy(&eh, image.data(), sizeof eh);
    // The entry size must match exactly because the section lambda steps through the table by
    // sizeof(Elf64_Shdr).
    if (eh.e_shoff == 0 || eh.e_shentsize != sizeof(Elf64_Shdr) || eh.e_shstrndx >= eh.e_shnum ||
        eh.e_shoff + uint64_t(eh.e_shnum) * sizeof(Elf64_Shdr) > image.size()) {
        throw PiplError(path + " has no readable section table");
    }
    auto section = [&](size_t i) {
        Elf64_Shdr sh;
        std::memcpy(&sh, image.data() + eh.e_shoff + i * sizeof(Elf64_Shdr), sizeof sh);
        return sh;
    };
    const Elf64_Shdr names = section(eh.e_shstrndx);
    std::vector<ModuleResource> resources;
    for (size_t i = 0; i < eh.e_shnum; ++i) {
        const Elf64_Shdr sh = section(i);
        // A section whose name cannot be located is passed over, so it does not stop the search
        // for the resource section.
        if (sh.sh_name >= names.sh_size || names.sh_offset + sh.sh_name >= image.size()) continue;
        const char *name = reinterpret_cast<const char *>(image.data() + names.sh_offset + sh.sh_name);
        const size_t maxLen = image.size() - (names.sh_offset + sh.sh_name);
        // strnlen returning maxLen means that no terminator follows before the end of the file;
        // strcmp is reached only when there is one.
        if (strnlen(name, maxLen) == maxLen || std::strcmp(name, TB2_RESOURCE_SECTION) != 0) continue;
        // A NOBITS section occupies no bytes in the file, so its offset and size describe nothing
        // that could be read.
        if (sh.sh_type == SHT_NOBITS || sh.sh_offset + sh.sh_size > image.size()) {
            throw PiplError("resource section of " + path + " lies outside the file");
        }
        size_t at = 0;
        while (at + sizeof(ResourceHeader) <= sh.sh_size) {
            ResourceHeader header;
            std::memcpy(&header, image.data() + sh.sh_offset + at, sizeof header);
            // Without the magic at this place the scan moves on in steps of four bytes until it
            // meets the next record or has less than a header left.
            if (std::memcmp(header.magic, kResourceMagic, sizeof kResourceMagic) != 0) {
                // Alignment padding between records is zero.
                at += 4;
                continue;
            }
            at += sizeof header;
            // The loop condition guarantees room for the header, so the subtraction cannot go
            // below zero.
            if (header.size > sh.sh_size - at) throw PiplError("resource overruns the resource section");
            ModuleResource r;
            r.type = header.type;
            r.id = header.id;
            r.language = header.language;
            const uint8_t *data = image.data() + sh.sh_offset + at;
            r.data.assign(data, data + header.size);
            resources.push_back(std::move(r));
            // Records start on multiples of four within the section: after 13 bytes of data the
            // scan moves on by 16.
            at += (header.size + 3) & ~size_t(3);
        }
    }
    return resources;
}

Pipl ReadModulePipl(const std::string &path) {
    // The first record with this type and id decides, whatever its language; if it is malformed,
    // the error from ParsePipl goes to the caller and no later record is tried.
    for (const ModuleResource &r : ReadModuleResources(path)) {
        if (r.type == FourCC("PIPL") && r.id == 16000) return ParsePipl(r.data);
    }
    throw PiplError(path + " has no PiPL resource (type 'PIPL', id 16000)");
}
