#pragma once
// Result codes of the store. Small codes are conditions callers act on; seven-digit codes
// name the step that failed.

namespace librecorder {

// File::Init
inline constexpr int kInitLocked = 1;             // lock file not opened, or it or the store file is locked elsewhere
inline constexpr int kInitNotRegularFile = 5;
inline constexpr int kInitOpenFailed = 6;
inline constexpr int kInitBadSignature = 7;
inline constexpr int kInitBadVersion = 8;
inline constexpr int kInitIdentifierMismatch = 9;
inline constexpr int kInitChunkSizeMismatch = 10;
inline constexpr int kInitBadFileSize = 11;
inline constexpr int kInitNoSpace = 12;          // too little free space, or it cannot be reserved
// Zero, not a multiple of 262144, or 2^31 and above: in a header, or asked of a creation.
inline constexpr int kInitInvalidChunkSize = 13;
// The header's chunk size disagrees with what the index and data chunks hold, or a chunk the map
// calls an index chunk is none at that size: the store is left as it is, nothing written.
inline constexpr int kInitGeometry = 16;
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
inline constexpr int kInitEndSet = 2000613;       // the new store cannot be made durable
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

// Data chunks and frames
inline constexpr int kFrameNoRoom = 2;
inline constexpr int kFrameTimeBefore = 3;
inline constexpr int kFrameDecrypt = 14;
inline constexpr int kNoFrameAtTime = 15;
inline constexpr int kDropNoRecords = 1;
inline constexpr int kDropNoFrames = 2;
inline constexpr int kDropWrite = 4;
inline constexpr int kWriteNoBuffer = 1000001;
inline constexpr int kWriteNoNewest = 2000002;
inline constexpr int kWriteNewestBeyond = 2000003;
inline constexpr int kWriteEncrypt = 1000004;
inline constexpr int kBytesNoBuffer = 1000300;
inline constexpr int kFlushPayload = 1000101;
inline constexpr int kFlushLaterRecords = 1000102;
inline constexpr int kFlushFirstRecordPage = 1000103;
inline constexpr int kFlushWhole = 1000104;
inline constexpr int kStepNoBuffer = 1000200;
inline constexpr int kStepCount = 1000201;
inline constexpr int kLoadScanRead = 1000402;
inline constexpr int kLoadKnownRead = 1000408;
inline constexpr int kLoadPayloadOrder = 2000406;
inline constexpr int kLoadTimeOrder = 2000407;
inline constexpr int kLoadNoEnd = 2000412;
inline constexpr int kLoadAlloc = 1000409;  // the chunk's buffer cannot be had
inline constexpr int kReadTemporary = 1;
inline constexpr int kReadBeyondPages = 2000500;
inline constexpr int kReadPages = 2000501;
inline constexpr int kReadBelowNewest = 2000502;
inline constexpr int kReadPayloadBeyond = 2000505;

// Tracks
inline constexpr int kTrackBadId = 1;
inline constexpr int kTrackNoFrameInChunk = 1001400;
inline constexpr int kTrackNoFirstFrame = 2001500;
inline constexpr int kTrackNoLastFrame = 2001501;
inline constexpr int kBuildEmptyPageWrite = 2001600;
inline constexpr int kBuildBadPageWrite = 2001601;
inline constexpr int kBuildDuplicateChunk = 2001602;
inline constexpr int kBuildNoHeadFrame = 2001603;
inline constexpr int kBuildHeadNothingRemoved = 2001604;
inline constexpr int kBuildHeadZeroChunk = 2001605;
inline constexpr int kBuildNoTailFrame = 2001607;
inline constexpr int kBuildTailNothingRemoved = 2001608;
inline constexpr int kBuildTailZeroChunk = 2001609;
inline constexpr int kBuildTailPageWrite = 2001610;
inline constexpr int kBuildTooManyChunks = 2001611;

// Track writing and retention
inline constexpr int kStartChunkWriter = 1001800;
inline constexpr int kOldestTooFew = 1002000;
inline constexpr int kOldestNotAtFront = 1002001;
inline constexpr int kOldestPageWrite = 1002002;
inline constexpr int kAppendNoPage = 1002500;
inline constexpr int kNewestNoPages = 2002100;
inline constexpr int kNewestOtherStore = 2002101;
inline constexpr int kNewestPageWrite = 2002102;
inline constexpr int kUpToTooFew = 2002200;
inline constexpr int kRetentionNoChunk = 2002300;
inline constexpr int kRetentionOldestEnd = 2002301;
inline constexpr int kRetentionNoChunkByAge = 2002302;

// Track cursors
inline constexpr int kCursorChunkNotListed = 1001701;
inline constexpr int kCursorReader = 1001702;
inline constexpr int kCursorNoFrame = 1001703;
inline constexpr int kCursorPrevCount = 1001902;
inline constexpr int kCursorPrevReader = 1001903;
inline constexpr int kCursorPrevBeyond = 2001901;
inline constexpr int kCursorBackSteps = 2001904;
inline constexpr int kCursorBackPastEnd = 2001905;
inline constexpr int kCursorForwardSteps = 2001907;
inline constexpr int kCursorForwardBeforeStart = 2001908;

}  // namespace librecorder
