// Sequence parameter sets: any bytes give a size in range or (0, 0), never an exception or a
// read past the NAL unit.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "decoder/sps.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size heap block: the parser's own walk over the unit has no bounds check of the bit
  // reader's, and a byte of slack would hide a read one past the end.
  const std::unique_ptr<uint8_t[]> nal(new uint8_t[size]);
  std::copy(data, data + size, nal.get());
  const auto [width, height] = decoder::ParseSPS(nal.get(), static_cast<unsigned>(size));
  if ((width == 0) != (height == 0)) std::abort();
  if (width < 0 || height < 0 || width > 65535 || height > 65535) std::abort();
  // The bit reader alone: it throws only its own exception, at the end of the data.
  unsigned position = 0;
  try {
    while (true) decoder::ReadExpGolomb(nal.get(), static_cast<unsigned>(size), position);
  } catch (const std::out_of_range&) {
  }
  if (position > size * 8) std::abort();
  return 0;
}
