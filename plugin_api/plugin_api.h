/*
 * plugin_api.h - the binary contract between Lumo64 and its format plug-ins (*.sph).
 *
 * Usable from C (C11) and C++. Every record below crosses between separately built shared
 * objects, so sizes and offsets are part of the contract and are pinned by static assertions.
 * All integers are little-endian (x86-64).
 *
 * Memory ownership
 * ----------------
 * Every block that crosses the boundary is a local-memory block (LocalAlloc and friends,
 * exported by liblumo_platform.so, declared at the end of this header), passed by its handle.
 *  - A plug-in allocates the blocks it returns and hands them over unlocked.
 *  - When an export returns ResultOk, the host owns every handle it received and releases
 *    each with LocalFree once it is done (lock to reach the bytes, unlock, free).
 *  - On any other result nothing is handed over: the plug-in has already released whatever it
 *    allocated, and the host frees nothing.
 *  - Listings kept in an archive plug-in's own cache stay the plug-in's; the host only ever
 *    receives copies.
 * Host and plug-ins must link the same liblumo_platform.so so one allocator serves them all.
 */
#ifndef LUMO_PLUGIN_API_H
#define LUMO_PLUGIN_API_H

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#ifdef __cplusplus
#define LUMO_EXTERN_C extern "C"
#define LUMO_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define LUMO_EXTERN_C extern
#define LUMO_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

/* What a plug-in puts before each of its exports: C linkage, visible outside the module. */
#define SPH_EXPORT LUMO_EXTERN_C __attribute__((visibility("default")))

/* ---- local memory (Win32 flag values) ---- */

typedef void *HLOCAL;

#define LMEM_FIXED 0x0000u
#define LMEM_MOVEABLE 0x0002u
#define LMEM_ZEROINIT 0x0040u
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)
#define LHND (LMEM_MOVEABLE | LMEM_ZEROINIT)

/* ---- result codes (every export but IsSupported and GetPluginInfo returns one) ---- */

enum {
    ResultOk = 0,
    ResultUnsupported = 2,  /* not a format this plug-in handles, too short to tell, or no such entry */
    ResultNoMemory = 4,     /* a memory block could not be allocated */
    ResultMemoryError = 5,  /* a block could not be locked, or the bitmap could not be made */
    ResultReadError = 6,    /* the file could not be opened, positioned or read completely */
    ResultWriteError = 9,   /* the output file could not be created (also: it exists already) */
    ResultNotImplemented = -1 /* call form not implemented, or no archive entry matches */
};

/* ---- call flags ---- */

enum {
    InputFile = 0x000,    /* source is a file name, offsetOrSize the byte offset in it */
    InputMemory = 0x001,  /* source points at the bytes, offsetOrSize is their count */
    InputMask = 0x007,    /* bits 0-2 */
    OutputFolder = 0x000, /* GetFile writes a file into the folder named by destination */
    OutputMemory = 0x100, /* GetFile stores a memory handle through destination (an HLOCAL *) */
    OutputMask = 0x700    /* bits 8-10 */
};

/* ---- type codes: GetPluginInfo number 0, compared with the terminator (5 characters) ---- */

#define PLUGIN_TYPE_IMAGE "00IN"
#define PLUGIN_TYPE_ARCHIVE "00AM"
#define PLUGIN_TYPE_IMAGE_W u"00IN"
#define PLUGIN_TYPE_ARCHIVE_W u"00AM"
#define PLUGIN_TYPE_CAPACITY 5

/* The host always offers IsSupported a head buffer of this many bytes, zero past a short file. */
#define PLUGIN_HEAD_SIZE 2176

/*
 * IsSupported's head: a value whose bits 16 to 31 are all clear is an open file handle (here a
 * POSIX file descriptor); the plug-in reads what it needs from the descriptor's current position,
 * leaves it open and does not seek it back (the position moves by what was read, as a read on
 * the original handle did). Any other value points at the head
 * buffer. A host therefore never passes a buffer whose address has bits 16-31 clear: such an
 * address would be taken for a descriptor. LUMO_HEAD_IS_HANDLE tells which one a value is.
 */
#define LUMO_HEAD_IS_HANDLE(head) ((((uintptr_t)(head)) & 0xFFFF0000u) == 0)

/* ---- records ---- */

typedef struct PictureInfo {
    int32_t left;        /* horizontal placement; 0 when unused */
    int32_t top;         /* vertical placement; 0 when unused */
    int32_t width;       /* pixels */
    int32_t height;      /* pixels */
    uint16_t xDensity;   /* 0 = unknown */
    uint16_t yDensity;   /* 0 = unknown */
    int16_t colorDepth;  /* bits per pixel of what GetPicture returns */
    uint8_t padding[2];
    HLOCAL textInfo;     /* always null from this system's plug-ins; hosts ignore it */
} PictureInfo;

#define ARCHIVE_NAME_CHARS 200

/* One archive entry, 8-bit text (thread code page). A list ends with a record whose method[0]
 * is 0; an empty archive lists that terminator alone. */
typedef struct ArchiveEntryInfo {
    char method[8];           /* NUL-terminated, at most 7 characters */
    uint64_t position;        /* passed back unchanged as GetFile's entryPosition */
    uint64_t compressedSize;  /* bytes in the archive */
    uint64_t originalSize;    /* bytes once extracted */
    int64_t timestamp;        /* seconds since 1970-01-01 00:00 UTC */
    char path[ARCHIVE_NAME_CHARS];     /* folder part, NUL-terminated, empty when none */
    char fileName[ARCHIVE_NAME_CHARS]; /* NUL-terminated */
    uint32_t crc;             /* 0 when not provided */
    uint8_t padding[4];
} ArchiveEntryInfo;

/* The same entry with UTF-16 names; method stays 8-bit. */
typedef struct ArchiveEntryInfoW {
    char method[8];
    uint64_t position;
    uint64_t compressedSize;
    uint64_t originalSize;
    int64_t timestamp;
    char16_t path[ARCHIVE_NAME_CHARS];
    char16_t fileName[ARCHIVE_NAME_CHARS];
    uint32_t crc;
    uint8_t padding[4];
} ArchiveEntryInfoW;

/* The information block of the bitmap pair; a colour table follows it for 8 bits or fewer.
 * The pixel block holds rows padded to 4 bytes, bottom row first when height is positive. */
typedef struct BitmapInfoHeader {
    uint32_t biSize; /* 40 */
    int32_t biWidth;
    int32_t biHeight;
    uint16_t biPlanes; /* 1 */
    uint16_t biBitCount;
    uint32_t biCompression; /* 0 = uncompressed RGB */
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
} BitmapInfoHeader;

typedef struct RgbQuad {
    uint8_t blue, green, red, reserved;
} RgbQuad;

LUMO_STATIC_ASSERT(sizeof(PictureInfo) == 32, "PictureInfo is 32 bytes");
LUMO_STATIC_ASSERT(offsetof(PictureInfo, left) == 0, "PictureInfo.left");
LUMO_STATIC_ASSERT(offsetof(PictureInfo, top) == 4, "PictureInfo.top");
LUMO_STATIC_ASSERT(offsetof(PictureInfo, width) == 8, "PictureInfo.width");
LUMO_STATIC_ASSERT(offsetof(PictureInfo, height) == 12, "PictureInfo.height");
LUMO_STATIC_ASSERT(offsetof(PictureInfo, xDensity) == 16, "PictureInfo.xDensity");
LUMO_STATIC_ASSERT(offsetof(PictureInfo, yDensity) == 18, "PictureInfo.yDensity");
LUMO_STATIC_ASSERT(offsetof(PictureInfo, colorDepth) == 20, "PictureInfo.colorDepth");
LUMO_STATIC_ASSERT(offsetof(PictureInfo, textInfo) == 24, "PictureInfo.textInfo");

LUMO_STATIC_ASSERT(sizeof(ArchiveEntryInfo) == 448, "ArchiveEntryInfo is 448 bytes");
LUMO_STATIC_ASSERT(offsetof(ArchiveEntryInfo, method) == 0, "ArchiveEntryInfo.method");
LUMO_STATIC_ASSERT(offsetof(ArchiveEntryInfo, position) == 8, "ArchiveEntryInfo.position");
LUMO_STATIC_ASSERT(offsetof(ArchiveEntryInfo, compressedSize) == 16, "ArchiveEntryInfo.compressedSize");
LUMO_STATIC_ASSERT(offsetof(ArchiveEntryInfo, originalSize) == 24, "ArchiveEntryInfo.originalSize");
LUMO_STATIC_ASSERT(offsetof(ArchiveEntryInfo, timestamp) == 32, "ArchiveEntryInfo.timestamp");
LUMO_STATIC_ASSERT(offsetof(ArchiveEntryInfo, path) == 40, "ArchiveEntryInfo.path");
LUMO_STATIC_ASSERT(offsetof(ArchiveEntryInfo, fileName) == 240, "ArchiveEntryInfo.fileName");
LUMO_STATIC_ASSERT(offsetof(ArchiveEntryInfo, crc) == 440, "ArchiveEntryInfo.crc");

LUMO_STATIC_ASSERT(sizeof(ArchiveEntryInfoW) == 848, "ArchiveEntryInfoW is 848 bytes");
LUMO_STATIC_ASSERT(offsetof(ArchiveEntryInfoW, method) == 0, "ArchiveEntryInfoW.method");
LUMO_STATIC_ASSERT(offsetof(ArchiveEntryInfoW, position) == 8, "ArchiveEntryInfoW.position");
LUMO_STATIC_ASSERT(offsetof(ArchiveEntryInfoW, compressedSize) == 16, "ArchiveEntryInfoW.compressedSize");
LUMO_STATIC_ASSERT(offsetof(ArchiveEntryInfoW, originalSize) == 24, "ArchiveEntryInfoW.originalSize");
LUMO_STATIC_ASSERT(offsetof(ArchiveEntryInfoW, timestamp) == 32, "ArchiveEntryInfoW.timestamp");
LUMO_STATIC_ASSERT(offsetof(ArchiveEntryInfoW, path) == 40, "ArchiveEntryInfoW.path");
LUMO_STATIC_ASSERT(offsetof(ArchiveEntryInfoW, fileName) == 440, "ArchiveEntryInfoW.fileName");
LUMO_STATIC_ASSERT(offsetof(ArchiveEntryInfoW, crc) == 840, "ArchiveEntryInfoW.crc");

LUMO_STATIC_ASSERT(sizeof(BitmapInfoHeader) == 40, "BitmapInfoHeader is 40 bytes");
LUMO_STATIC_ASSERT(offsetof(BitmapInfoHeader, biWidth) == 4, "BitmapInfoHeader.biWidth");
LUMO_STATIC_ASSERT(offsetof(BitmapInfoHeader, biHeight) == 8, "BitmapInfoHeader.biHeight");
LUMO_STATIC_ASSERT(offsetof(BitmapInfoHeader, biPlanes) == 12, "BitmapInfoHeader.biPlanes");
LUMO_STATIC_ASSERT(offsetof(BitmapInfoHeader, biBitCount) == 14, "BitmapInfoHeader.biBitCount");
LUMO_STATIC_ASSERT(offsetof(BitmapInfoHeader, biCompression) == 16, "BitmapInfoHeader.biCompression");
LUMO_STATIC_ASSERT(offsetof(BitmapInfoHeader, biSizeImage) == 20, "BitmapInfoHeader.biSizeImage");
LUMO_STATIC_ASSERT(offsetof(BitmapInfoHeader, biXPelsPerMeter) == 24, "BitmapInfoHeader.biXPelsPerMeter");
LUMO_STATIC_ASSERT(offsetof(BitmapInfoHeader, biYPelsPerMeter) == 28, "BitmapInfoHeader.biYPelsPerMeter");
LUMO_STATIC_ASSERT(offsetof(BitmapInfoHeader, biClrUsed) == 32, "BitmapInfoHeader.biClrUsed");
LUMO_STATIC_ASSERT(offsetof(BitmapInfoHeader, biClrImportant) == 36, "BitmapInfoHeader.biClrImportant");
LUMO_STATIC_ASSERT(sizeof(RgbQuad) == 4, "RgbQuad is 4 bytes");

/* The call flags: the input and output fields are apart, each value within its field. */
LUMO_STATIC_ASSERT((InputMask & OutputMask) == 0, "input and output flag fields apart");
LUMO_STATIC_ASSERT((InputMemory & InputMask) == InputMemory, "InputMemory in bits 0-2");
LUMO_STATIC_ASSERT((OutputMemory & OutputMask) == OutputMemory, "OutputMemory in bits 8-10");
LUMO_STATIC_ASSERT(OutputMemory == 0x100, "OutputMemory is 0x100");

/* ---- the host's progress callback ----
 * (progress so far, total, the caller's progressData) -> nonzero asks the plug-in to stop.
 * No plug-in of this system calls it; Lumo64 passes one that returns 0, with progressData 0. */
typedef int (*ProgressCallback)(int progress, int total, intptr_t progressData);

/* ---- exports ----
 * Each exists as an 8-bit form (names in the thread's 8-bit code page) and a wide form ending
 * in W (UTF-16). Hosts resolve them by these names with dlsym and prefer the wide form.
 * offsetOrSize, offset, entryPosition and progressData are pointer-width; plug-ins use their
 * low 32 bits. GetFile's destination is a folder name for OutputFolder, and an HLOCAL * that
 * receives the entry's block for OutputMemory.
 */

/* Common to both kinds. textCapacity counts characters (wide form) or bytes (8-bit form),
 * terminator included; the text is cut to fit. Returns the text's length, 0 for an unknown
 * infoIndex (then nothing is written). Numbers: 0 type code, 1 name and version, 2n filter of
 * the n-th file kind ("*.ttf;*.otf"), 2n+1 its description. */
typedef int (*GetPluginInfoFn)(int infoIndex, char *text, int textCapacity);
typedef int (*GetPluginInfoWFn)(int infoIndex, char16_t *text, int textCapacity);
/* Nonzero when the plug-in handles the file; decided from head alone (see LUMO_HEAD_IS_HANDLE). */
typedef int (*IsSupportedFn)(const char *fileName, void *head);
typedef int (*IsSupportedWFn)(const char16_t *fileName, void *head);

/* Image plug-ins ("00IN"). With InputMemory, source is the bytes and passes through untouched. */
typedef int (*GetPictureInfoFn)(const char *source, intptr_t offsetOrSize, unsigned int flags,
                                PictureInfo *info);
typedef int (*GetPictureInfoWFn)(const char16_t *source, intptr_t offsetOrSize, unsigned int flags,
                                 PictureInfo *info);
typedef int (*GetPictureFn)(const char *source, intptr_t offsetOrSize, unsigned int flags,
                            HLOCAL *infoHandle, HLOCAL *bitsHandle, ProgressCallback progress,
                            intptr_t progressData);
typedef int (*GetPictureWFn)(const char16_t *source, intptr_t offsetOrSize, unsigned int flags,
                             HLOCAL *infoHandle, HLOCAL *bitsHandle, ProgressCallback progress,
                             intptr_t progressData);
typedef GetPictureFn GetPreviewFn;
typedef GetPictureWFn GetPreviewWFn;

/* Archive plug-ins ("00AM"). Only InputFile is accepted; memory input gives ResultNotImplemented.
 * GetArchiveInfo's list block holds the entries followed by one terminator record. */
typedef int (*GetArchiveInfoFn)(const char *archive, intptr_t offset, unsigned int flags,
                                HLOCAL *listHandle);
typedef int (*GetArchiveInfoWFn)(const char16_t *archive, intptr_t offset, unsigned int flags,
                                 HLOCAL *listHandle);
typedef int (*GetFileInfoFn)(const char *archive, intptr_t offset, const char *memberName,
                             unsigned int flags, ArchiveEntryInfo *entry);
typedef int (*GetFileInfoWFn)(const char16_t *archive, intptr_t offset, const char16_t *memberName,
                              unsigned int flags, ArchiveEntryInfoW *entry);
typedef int (*GetFileFn)(const char *archive, intptr_t entryPosition, void *destination,
                         unsigned int flags, ProgressCallback progress, intptr_t progressData);
typedef int (*GetFileWFn)(const char16_t *archive, intptr_t entryPosition, void *destination,
                          unsigned int flags, ProgressCallback progress, intptr_t progressData);

/* ---- local memory, exported by liblumo_platform.so ----
 * LMEM_FIXED blocks: the handle is the address of the bytes. LMEM_MOVEABLE blocks: the handle
 * is an opaque value, LocalLock gives the address. Handles of freed moveable blocks are never
 * handed out again, so a stale or doubled LocalFree of one is recognised and refused; null and
 * unknown handles are refused everywhere without touching memory.
 *  LocalAlloc  -> the handle, or null when out of memory. LMEM_ZEROINIT clears the block.
 *  LocalLock   -> the address (lock count + 1), or null for an invalid handle.
 *  LocalUnlock -> nonzero while the block stays locked, 0 once unlocked (or when it was not locked).
 *  LocalFree   -> null on success (a block is freed even while locked), the handle itself when
 *                 it was not a live block.
 *  LocalSize   -> the size asked for at allocation, 0 for an invalid handle.
 */
#ifdef __cplusplus
extern "C" {
#endif
#define LUMO_LOCAL_API __attribute__((visibility("default")))
LUMO_LOCAL_API HLOCAL LocalAlloc(unsigned int flags, size_t bytes);
LUMO_LOCAL_API void *LocalLock(HLOCAL handle);
LUMO_LOCAL_API int LocalUnlock(HLOCAL handle);
LUMO_LOCAL_API HLOCAL LocalFree(HLOCAL handle);
LUMO_LOCAL_API size_t LocalSize(HLOCAL handle);
#ifdef __cplusplus
}
#endif

#endif /* LUMO_PLUGIN_API_H */
