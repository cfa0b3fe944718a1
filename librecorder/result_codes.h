#pragma once
// Result codes of the store. Small codes are conditions callers act on; seven-digit codes
// name the step that failed.

namespace librecorder {

// File::Init
inline constexpr int kInitLocked = 1;             // lock file not opened, or the lock is held elsewhere
inline constexpr int kInitNotRegularFile = 5;
inline constexpr int kInitOpenFailed = 6;
inline constexpr int kInitBadSignature = 7;
inline constexpr int kInitBadVersion = 8;
inline constexpr int kInitIdentifierMismatch = 9;
inline constexpr int kInitChunkSizeMismatch = 10;
inline constexpr int kInitBadFileSize = 11;
inline constexpr int kInitNoSpace = 12;
// Zero, not a multiple of 262144, or 2^31 and above: in a header, or asked of a creation.
inline constexpr int kInitInvalidChunkSize = 13;
inline constexpr int kInitBadChunkCount = 1000603;
inline constexpr int kInitBadChunkSizeArgument = 1000604;
inline constexpr int kInitNoParent = 1000605;
inline constexpr int kInitHeaderRead = 2000606;
inline constexpr int kInitFileSize = 2000607;
inline constexpr int kInitFreeSpace = 2000608;
inline constexpr int kInitTooFewChunks = 2000609;
inline constexpr int kInitCreate = 2000610;
inline constexpr int kInitHeaderWrite = 2000611;
inline constexpr int kInitEndPosition = 2000612;
inline constexpr int kInitEndSet = 2000613;
inline constexpr int kInitDataOpen = 1000617;
inline constexpr int kInitMapAlloc = 1000618;     // map beyond its bound, or memory refused
inline constexpr int kInitMapRead = 1000619;
inline constexpr int kInitStalePageWrite = 1000620;

// Other operations of File
inline constexpr int kDeleteTracksMapWrite = 1000700;
inline constexpr int kFreeChunksMapWrite = 1000800;
inline constexpr int kSetEntryNoMap = 1000900;
inline constexpr int kSetEntryWrite = 1000901;
inline constexpr int kSetEntryOutOfRange = 1000902;  // not a usable chunk of this store

// File::Read and File::Write
inline constexpr int kIoPosition = 1;
inline constexpr int kIoTransfer = 2;

// Index chunks and pages
inline constexpr int kIndexChunkRead = 1001100;
inline constexpr int kIndexChunkAlloc = 1001101;  // beyond the bound of loaded index chunks, or memory refused
inline constexpr int kIndexChunkFormat = 1200;
inline constexpr int kIndexPageWrite = 1001300;
inline constexpr int kPageStartAfterEnd = 2001000;
inline constexpr int kPageOutOfOrder = 2001001;
inline constexpr int kPageFull = 2;

}  // namespace librecorder
