/*
 * Turns a path on the command line into a text report on one recording store. Run opens the store
 * twice with the same File: the first Init only learns the chunk size and identifier from the
 * header, and the second passes them back to open it properly. The second Init also yields the
 * track ids, which ReportTracks walks after the store's own figures are printed. Errors go to the
 * same stream as the report, and each stage that fails returns its own exit code.
 */
#include "chunkscope/report.h"

#include <boost/program_options.hpp>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "librecorder/file.h"
#include "librecorder/result_codes.h"
#include "librecorder/track.h"

namespace chunkscope {

namespace po = boost::program_options;

namespace {

// `file` must already be open. The first track that fails to initialise ends the report, so later
// tracks are neither listed nor checked for duplicates.
int ReportTracks(librecorder::File& file, const std::vector<uint32_t>& track_ids, std::ostream& out) {
  // One bit per chunk of the store: a chunk listed under a second track is reported.
  std::vector<bool> seen(file.GetChunkCount(), false);
  const utility::PrivateKey no_key;
  for (const uint32_t id : track_ids) {
    librecorder::Track track;
    const int code = track.Init(id, false, 0, 0, no_key, false, librecorder::AesKey{}, {&file}, nullptr, nullptr, nullptr);
    if (code != 0) {
      out << "Track::Init failed: " << code << "\n";
      return kExitTrack;
    }
    out << "Track: " << id << "\n";
    out << "  Start: " << track.GetStart().time << " End: " << track.GetEnd().time << "\n";
    out << "  Total Chunks: " << track.CountChunks(0, std::numeric_limits<uint64_t>::max()) << "\n";
    out << "  Chunks: ";
    for (const uint64_t k : file.GetDataChunks(id)) {
      // Only repeats are printed; a first sighting just sets the bit. If track 1 lists chunks 5
      // and 6 and track 2 lists 6, the message ends in "2 6". A chunk listed twice within one
      // track is caught too.
      if (seen[k]) out << "CORRUPTION DUPLICATE CHUNK FOUND: " << id << " " << k << "\n";
      seen[k] = true;
    }
    out << "\n";
  }
  return kExitOk;
}

}  // namespace

int Run(int argc, const char* const* argv, std::ostream& out) {
  po::options_description options("Allowed options");
  options.add_options()("path", po::value<std::string>()->required(), "Path");
  po::variables_map values;
  try {
    po::store(po::parse_command_line(argc, argv, options), values);
    // required() is enforced here rather than in store: a missing path throws and ends with
    // kExitCommandLine.
    po::notify(values);
  } catch (const std::exception& e) {
    out << e.what() << "\n";
    return kExitCommandLine;
  }
  if (values.count("path") == 0) {
    out << "No option selected\n";
    return kExitNoPath;
  }
  const std::filesystem::path path(values["path"].as<std::string>());

  librecorder::File file(0);
  // The probe names no identifier: an existing store answers with the identifier mismatch,
  // or, when its own identifier is 0, with the chunk-size mismatch; either way the File has
  // learnt the header's values.
  const int probe = file.Init(path, 0, 0, 0).code;
  if (probe != librecorder::kInitIdentifierMismatch && probe != librecorder::kInitChunkSizeMismatch) {
    out << "File::Init failed: " << probe << "\n";
    return kExitProbe;
  }
  // Must be read after the probe, which fills them in, and before the second Init, which needs
  // them as arguments to avoid the same mismatches.
  const uint64_t chunk_size = file.GetChunkSize();
  const uint64_t identifier = file.GetIdentifier();
  const librecorder::InitResult opened = file.Init(path, 0, chunk_size, identifier);
  if (opened.code != 0) {
    out << "File::Init failed: " << opened.code << "\n";
    return kExitOpen;
  }
  const librecorder::StoreStats stats = file.GetStats();
  out << "Identifier: " << identifier << "\n";
  out << "ChunkSize: " << stats.chunk_size << "\n";
  out << "NumHeaderChunks: " << stats.header_chunks << "\n";
  out << "NumFreeChunks: " << stats.free_chunks << "\n";
  out << "NumIndexChunks: " << stats.index_chunks << "\n";
  out << "NumDataChunks: " << stats.data_chunks << "\n";
  const int code = ReportTracks(file, opened.track_ids, out);
  out.flush();
  return code;
}

}  // namespace chunkscope
