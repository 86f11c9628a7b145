// The effect's PiPL resource (type 'PIPL', id 16000, language 1033), serialised at compile
// time from the property table below and placed in the module's resource section.
#include <array>
#include <cstddef>

#include "ResourceSection.h"
#include "effect/EffectInfo.h"

namespace {

// Selects which PiplProperty fields count and how they are written. Code and Long produce the same
// four bytes.
enum class PropKind { Code, PString, CString, TwoShorts, Long, Short };

struct PiplProperty {
    // Four characters and the terminator, the array size that FourCC accepts.
    char key[5];
    PropKind kind;
    uint32_t number;   // Code, Long, Short; first of TwoShorts
    uint32_t number2;  // second of TwoShorts
    const char *text;  // PString, CString
};

constexpr size_t Length(const char *s) {
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}
// Rounds up to a multiple of 4: 5 gives 8, while 8 stays 8.
constexpr size_t Pad4(size_t n) { return (n + 3) & ~size_t(3); }

// Bytes the property's length field counts (padding included, except for the short).
constexpr size_t DataLength(const PiplProperty &p) {
    switch (p.kind) {
        // One length byte comes before the text: 7 characters fill 8 bytes, and 8 characters need
        // 9, padded to 12.
        case PropKind::PString: return Pad4(1 + Length(p.text));
        case PropKind::CString: return Pad4(Length(p.text) + 1);
        // Counted as 2 although it takes up 4 bytes, which is why PiplSize and SerialisePipl apply
        // Pad4 to the result again.
        case PropKind::Short: return 2;
        default: return 4;
    }
}

constexpr PiplProperty kProperties[] = {
    {"kind", PropKind::Code, uint32_t(EffectInfo::kKind), 0, nullptr},
    {"name", PropKind::PString, 0, 0, EffectInfo::kName},
    {"catg", PropKind::PString, 0, 0, EffectInfo::kCategory},
    {"8664", PropKind::CString, 0, 0, EffectInfo::kEntryPoint},
    {"ePVR", PropKind::TwoShorts, 2, 0, nullptr},
    {"eSVR", PropKind::TwoShorts, uint32_t(EffectInfo::kApiMajor), uint32_t(EffectInfo::kApiMinor), nullptr},
    {"eVER", PropKind::Long, EffectInfo::kVersion, 0, nullptr},
    {"eINF", PropKind::Short, 0, 0, nullptr},
    {"eGLO", PropKind::Long, EffectInfo::kOutFlags, 0, nullptr},
    {"eGL2", PropKind::Long, EffectInfo::kOutFlags2, 0, nullptr},
    {"eMNA", PropKind::PString, 0, 0, EffectInfo::kMatchName},
    {"aeFL", PropKind::Long, uint32_t(EffectInfo::kPiplReservedInfo), 0, nullptr},
};
constexpr size_t kPropertyCount = sizeof(kProperties) / sizeof(kProperties[0]);

// Must agree byte for byte with SerialisePipl, or the array overflows or ends in stray zeros. The
// 10 bytes are its leading 16-bit and two 32-bit fields, and the 16 are the four 32-bit words
// before each property's data.
constexpr size_t PiplSize() {
    size_t n = 2 + 4 + 4;
    for (const PiplProperty &p : kProperties) n += 16 + Pad4(DataLength(p));
    return n;
}

constexpr size_t kPiplSize = PiplSize();

// Writes little-endian, low byte first. FourCC("8BIM") is 0x3842494D, so its bytes come out as 4D
// 49 42 38, the characters reversed.
struct Writer {
    std::array<uint8_t, kPiplSize> bytes{};
    size_t at = 0;
    constexpr void U8(uint32_t v) { bytes[at++] = uint8_t(v); }
    constexpr void U16(uint32_t v) { U8(v); U8(v >> 8); }
    constexpr void U32(uint32_t v) { U16(v); U16(v >> 16); }
};

constexpr std::array<uint8_t, kPiplSize> SerialisePipl() {
    Writer w;
    w.U16(1);
    w.U32(0);
    w.U32(uint32_t(kPropertyCount));
    for (const PiplProperty &p : kProperties) {
        w.U32(FourCC("8BIM"));
        w.U32(FourCC(p.key));
        w.U32(0);
        const size_t length = DataLength(p);
        w.U32(uint32_t(length));
        // Padding is measured from here and not from the array's start. After the 10 leading bytes
        // and 16 of property header, the first data begins at offset 26, which is not a multiple
        // of 4.
        const size_t start = w.at;
        switch (p.kind) {
            case PropKind::Code:
            case PropKind::Long: w.U32(p.number); break;
            case PropKind::TwoShorts: w.U16(p.number); w.U16(p.number2); break;
            case PropKind::Short: w.U16(p.number); break;
            case PropKind::PString: {
                const size_t n = Length(p.text);
                // The length is stored in one byte, so the text can be at most 255 characters.
                w.U8(uint32_t(n));
                for (size_t i = 0; i < n; ++i) w.U8(uint8_t(p.text[i]));
                break;
            }
            case PropKind::CString: {
                const size_t n = Length(p.text);
                for (size_t i = 0; i < n; ++i) w.U8(uint8_t(p.text[i]));
                w.U8(0);
                break;
            }
        }
        while (w.at < start + Pad4(length)) w.U8(0);
    }
    return w.bytes;
}

// The 20-byte header is followed directly by the byte array. kPiplSize is 2 more than a multiple
// of 4, so the struct ends in 2 padding bytes that header.size does not count.
struct PiplResource {
    ResourceHeader header;
    std::array<uint8_t, kPiplSize> data;
};

// Read from the file by the host; referenced by nothing at run time.
__attribute__((section(TB2_RESOURCE_SECTION), used, aligned(4)))
const PiplResource tb2PiplResource = {
    {{'T', 'B', '2', 'R', 'S', 'R', 'C', '\0'}, FourCC("PIPL"), 16000, 1033, uint32_t(kPiplSize)},
    SerialisePipl(),
};

}  // namespace
