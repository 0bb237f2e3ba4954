#pragma once

// The arm64 macOS object build has no SDK: GNUstep's headers include
// <Block.h> under -fblocks and define the copy and release macros
// themselves, so the two runtime functions are all this has to name.

#ifdef __cplusplus
extern "C" {
#endif
void* _Block_copy(const void* block);
void _Block_release(const void* block);
#ifdef __cplusplus
}
#endif
