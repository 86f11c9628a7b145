// The basic suite: acquires and releases the host's other suites by name and version.
#pragma once

#include <cstddef>
#include <cstdint>

typedef int32_t SPErr;

enum { kSPNoError = 0, kSPSuiteNotFoundError = 0x214e4f54 /* '!NOT' */ };

struct SPBasicSuite {
    SPErr (*AcquireSuite)(const char *name, int32_t version, const void **suite);
    SPErr (*ReleaseSuite)(const char *name, int32_t version);
    int (*IsEqual)(const char *token1, const char *token2);
    SPErr (*AllocateBlock)(size_t size, void **block);
    SPErr (*FreeBlock)(void *block);
    SPErr (*ReallocateBlock)(void *block, size_t newSize, void **newblock);
    SPErr (*Undefined)(void);
};
