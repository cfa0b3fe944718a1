// Frame headers from arbitrary bytes: decoding never reads past the input, and a decoded header
// encodes back to exactly the bytes it came from.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "client/message_header.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using quarvex::client::MessageHeader;
  const auto header = MessageHeader::Decode(data, size);
  if (size < MessageHeader::kSize) {
    if (header) std::abort();
    return 0;
  }
  if (!header) std::abort();
  const auto bytes = header->Encode();
  if (std::memcmp(bytes.data(), data, bytes.size()) != 0) std::abort();
  if (header->GetError() != ((data[4] & 1) != 0)) std::abort();
  if (header->GetCompressed() != ((data[4] & 2) != 0)) std::abort();

  // The constructor keeps only the two flag bits.
  const MessageHeader rebuilt(header->size, header->GetError(), header->GetCompressed(), header->GetMessage(),
                              header->sequence);
  if ((rebuilt.flags & ~3u) != 0 || rebuilt.GetError() != header->GetError() ||
      rebuilt.GetCompressed() != header->GetCompressed())
    std::abort();
  return 0;
}
