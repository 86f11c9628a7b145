// The PiPL in the module file, registration, and the module's export table.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "CommandOutput.h"
#include "TbhostRun.h"
#include "host/Host.h"

namespace {

// The resource as laid out by hand, property by property, from the effect's description.
std::vector<uint8_t> ExpectedPipl() {
    std::vector<uint8_t> b;
    // Every number goes out least significant byte first, and u32 is two u16 calls, low half
    // before high. A key such as 0x6B696E64 therefore lands in the file as 64 6E 69 6B.
    auto u16 = [&](uint16_t v) { b.push_back(uint8_t(v)); b.push_back(uint8_t(v >> 8)); };
    auto u32 = [&](uint32_t v) { u16(uint16_t(v)); u16(uint16_t(v >> 16)); };
    auto text = [&](const char *s) { while (*s) b.push_back(uint8_t(*s++)); };
    // Writes the sixteen-byte header in front of a property's data. The length is given by hand
    // and must agree with the bytes pushed right after the call.
    auto prop = [&](uint32_t key, uint32_t length) { u32(0x3842494D); u32(key); u32(0); u32(length); };
    u16(1);
    u32(0);
    // The property count, which must equal the number of prop calls below. It follows a two-byte
    // and a four-byte field, so its low byte is at offset 6.
    u32(12);
    prop(0x6B696E64, 4); u32(0x65464B54);                          // kind eFKT
    // Here the length covers the count byte, the ten characters and the closing zero: 1 + 10 + 1 =
    // 12.
    prop(0x6E616D65, 12); b.push_back(10); text("Tenebrel 2"); b.push_back(0);  // name
    prop(0x63617467, 12); b.push_back(8); text("Vornhald"); u16(0); b.push_back(0);  // catg
    // No count byte this time: ten characters and two zeros make the 12.
    prop(0x38363634, 12); text("EffectMain"); u16(0);              // 8664
    prop(0x65505652, 4); u16(2); u16(0);                           // ePVR 2.0
    prop(0x65535652, 4); u16(13); u16(25);                         // eSVR 13.25
    prop(0x65564552, 4); u32(0x00092801);                          // eVER
    // Unlike the zeros that fill up the text properties, this padding is left out of the length:
    // it says 2 while four bytes follow.
    prop(0x65494E46, 2); u16(0); u16(0);                           // eINF, two padding bytes
    prop(0x65474C4F, 4); u32(0x04000000);                          // eGLO
    prop(0x65474C32, 4); u32(0x08001408);                          // eGL2
    prop(0x654D4E41, 8); b.push_back(5); text("VHTB2"); u16(0);   // eMNA
    prop(0x6165464C, 4); u32(0);                                   // aeFL
    return b;
}

}  // namespace

TEST(Pipl, ModuleFileHoldsTheResourceByteForByte) {
    const std::vector<ModuleResource> resources = ReadModuleResources(TB2_MODULE_PATH);
    // An assertion, because the lines below index resources[0].
    ASSERT_EQ(resources.size(), 1u);
    EXPECT_EQ(resources[0].type, FourCCValue("PIPL"));
    EXPECT_EQ(resources[0].id, 16000);
    EXPECT_EQ(resources[0].language, 1033);
    EXPECT_EQ(resources[0].data, ExpectedPipl());
}

TEST(Pipl, ParserRejectsMalformedResources) {
    std::vector<uint8_t> good = ExpectedPipl();
    EXPECT_NO_THROW(ParsePipl(good));
    // Three bytes fewer leave the last property, aeFL, with one byte of the four its length
    // promises.
    std::vector<uint8_t> cut(good.begin(), good.end() - 3);
    EXPECT_THROW(ParsePipl(cut), PiplError);
    std::vector<uint8_t> badCount = good;
    // The low byte of the count: the resource now claims thirteen properties and holds twelve.
    badCount[6] = 13;
    EXPECT_THROW(ParsePipl(badCount), PiplError);
    EXPECT_THROW(ParsePipl({}), PiplError);
    EXPECT_THROW(ReadModulePipl("/nonexistent/TB2.aex"), PiplError);
}

TEST(Registration, AgreesWithThePiplAndPassesTheResultThrough) {
    Host host;
    // The 7 is the value that RegistrationResult() must hand back unchanged at the end of the
    // test.
    Module &module = host.LoadModule(TB2_MODULE_PATH, 7);
    const Registration &r = module.Registered();
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(r.name, "Tenebrel 2");
    EXPECT_EQ(r.matchName, "VHTB2");
    EXPECT_EQ(r.category, "Vornhald");
    EXPECT_EQ(r.entryPoint, "EffectMain");
    EXPECT_EQ(r.kind, 0x65464B54);
    EXPECT_EQ(r.apiMajor, 13);
    EXPECT_EQ(r.apiMinor, 25);
    EXPECT_EQ(r.reservedInfo, 8);  // although the PiPL's aeFL holds 0
    EXPECT_EQ(module.PiplResource().Long("aeFL"), 0u);
    EXPECT_EQ(module.RegistrationResult(), 7);
}

TEST(Registration, ModuleWithoutPiplIsRefused) {
    Host host;
    // The stand-in library is an ELF module with no resource section.
    const std::string modulePath = TB2_MODULE_PATH;
    // The library is looked for in the module's own directory, so TB2_MODULE_PATH needs a slash in
    // it.
    const std::string lib = modulePath.substr(0, modulePath.rfind('/')) + "/libtbwin32.so";
    try {
        host.LoadModule(lib);
        FAIL() << "loaded a module without a PiPL";
    } catch (const ModuleError &e) {
        // The text is checked too, so that a ModuleError raised for another reason does not pass.
        EXPECT_NE(std::string(e.what()).find("no PiPL"), std::string::npos) << e.what();
    }
}

TEST(Module, DefinesOnlyTheTwoExports) {
    // Imported symbols are left out, and sorting makes the order independent of the symbol table.
    const std::string symbols = RunCommand("nm -D --defined-only " TB2_MODULE_PATH " | awk '{print $3}' | sort");
    EXPECT_EQ(symbols, "EffectMain\nPluginDataEntryFunction\n");
}

TEST(Tbhost, InfoListsTheTwelvePropertiesAndAgreement) {
    const std::string out = RunCommand(TBHOST_PATH " info " TB2_MODULE_PATH);
    for (const char *line : {"kind  eFKT", "name  Tenebrel 2", "catg  Vornhald", "8664  EffectMain",
                             "ePVR  2.0", "eSVR  13.25", "eVER  0x00092801", "eINF  0",
                             "eGLO  0x04000000", "eGL2  0x08001408", "eMNA  VHTB2", "aeFL  0",
                             "reserved     8", "PiPL and registration agree."}) {
        // A plain substring search: the spacing inside a line counts, the order of the lines does
        // not.
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    }
}

namespace {

struct TbhostModulePath : tbhostrun::TbhostDir {};

}  // namespace

// A module path is a path: a bare name is the file of that name in the current folder, and
// the code loaded is that file's, not a module of that name along the library search path.
TEST_F(TbhostModulePath, ABareNameIsTheFileInTheCurrentFolder) {
    namespace fs = std::filesystem;
    fs::copy_file(TB2_MODULE_PATH, dir / "copy.aex");
    // A copy of the built module's name whose program headers are gone: its PiPL reads, but no
    // code can be loaded from it, while the module of the build folder could.
    fs::copy_file(TB2_MODULE_PATH, dir / fs::path(TB2_MODULE_PATH).filename());
    {
        std::fstream damaged(dir / fs::path(TB2_MODULE_PATH).filename(), std::ios::in | std::ios::out | std::ios::binary);
        damaged.seekp(56);  // e_phnum in the 64-bit ELF header
        damaged.write("\0\0", 2);
        ASSERT_TRUE(damaged.good());
    }
    struct Case {
        const char *args;
        int status;
        const char *says;
    };
    const Case cases[] = {
        {"info copy.aex", 0, "PiPL and registration agree."},
        {"params --module copy.aex", 0, "Tenebrel 2 controls"},
        {"info TB2.aex", 1, "tbhost: cannot load module: "},
    };
    for (const Case &c : cases) {
        const tbhostrun::ToolRun r = tbhostrun::Shell("cd " + dir.string() + " && " TBHOST_PATH " " + c.args);
        EXPECT_EQ(r.status, c.status) << c.args << ": " << r.err;
        EXPECT_NE((r.out + r.err).find(c.says), std::string::npos) << c.args << ": " << r.out << r.err;
    }
}
