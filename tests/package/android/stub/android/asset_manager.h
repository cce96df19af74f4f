/* SPDX-License-Identifier: Zlib */
/* The part of Android's asset manager that the asset example uses, declared
 * for a desktop build; stub.c serves the files of a folder. */
#ifndef ZEK_STUB_ASSET_MANAGER_H
#define ZEK_STUB_ASSET_MANAGER_H

#include <sys/types.h>

typedef struct AAssetManager AAssetManager;
typedef struct AAsset AAsset;

enum { AASSET_MODE_BUFFER = 3 };

AAsset* AAssetManager_open(AAssetManager* mgr, const char* filename, int mode);
const void* AAsset_getBuffer(AAsset* asset);
off_t AAsset_getLength(AAsset* asset);
void AAsset_close(AAsset* asset);

#endif
