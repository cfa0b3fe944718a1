#include "decoder/annexb.h"

namespace decoder {
namespace {

constexpr uint8_t kStartCode[4] = {0, 0, 0, 1};

void Append(std::vector<uint8_t>& out, const uint8_t* data, size_t size) {
  out.insert(out.end(), data, data + size);
}

void AppendNal(std::vector<uint8_t>& out, const uint8_t* data, size_t size) {
  Append(out, kStartCode, sizeof(kStartCode));
  Append(out, data, size);
}

uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

// The bounds of piece `index`; false when the offsets do not describe a piece inside the
// payload (`code` then says why).
struct Piece {
  const uint8_t* data;
  size_t size;
};

int Cut(const uint32_t* offsets, size_t count, size_t size, size_t index, int startcode,
        int endcode, Piece& piece, const uint8_t* payload) {
  const size_t start = index == 0 ? 0 : offsets[index - 1];
  const size_t end = index == count ? size : offsets[index];
  if (start >= size) return startcode;
  if (end > size || end < start) return endcode;
  piece = {payload + start, end - start};
  return 0;
}

// RFC 6184 STAP-A: after the one-byte header, units of a 16-bit size and that many bytes.
int H264Aggregate(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
  size_t pos = 1;
  if (pos >= size) return 1;
  while (pos < size) {
    if (size - pos < 2) return 1;
    const size_t unit = Be16(data + pos);
    pos += 2;
    if (unit == 0 || unit > size - pos) return 1;
    AppendNal(out, data + pos, unit);
    pos += unit;
  }
  return 0;
}

int H264Piece(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
  const unsigned type = data[0] & 0x1f;
  if (type <= 23) {
    AppendNal(out, data, size);
    return 0;
  }
  if (type == 24) return size <= 1 ? 1 : H264Aggregate(data, size, out);
  if (type == 28 || type == 29) {
    if (size <= 2) return 1;
    const bool start = (data[1] & 0x80) != 0;
    size_t header = 2;
    if (type == 29) {
      // FU-B only opens a NAL unit, and carries a 16-bit decoding-order number.
      if (!start || size <= 4) return 1;
      header = 4;
    }
    if (start) {
      const uint8_t nal = static_cast<uint8_t>((data[0] & 0xe0) | (data[1] & 0x1f));
      Append(out, kStartCode, sizeof(kStartCode));
      out.push_back(nal);
    }
    Append(out, data + header, size - header);
    return 0;
  }
  return 1;
}

// RFC 7798 aggregation packet: after the payload header, units of a 16-bit size and a NAL
// unit; with DON, a 16-bit DONL before the first unit and an 8-bit DOND before each later one.
int H265Aggregate(bool donl, const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
  size_t pos = 2;
  bool first = true;
  if (pos >= size) return 7;
  while (pos < size) {
    if (donl) {
      const size_t don = first ? 2 : 1;
      if (size - pos < don) return 7;
      pos += don;
    }
    if (size - pos < 2) return 7;
    const size_t unit = Be16(data + pos);
    pos += 2;
    if (unit < 2 || unit > size - pos) return 7;
    AppendNal(out, data + pos, unit);
    pos += unit;
    first = false;
  }
  return 0;
}

int H265Piece(bool donl, const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
  const unsigned type = (data[0] >> 1) & 0x3f;
  const unsigned layer = ((data[0] & 1u) << 5) | (data[1] >> 3);
  const unsigned tid = data[1] & 7u;
  if (type > 50) return 4;
  if (layer != 0) return 5;
  if (tid == 0) return 6;
  if (type == 48) return H265Aggregate(donl, data, size, out);
  if (type == 49) {
    if (size < 4) return 7;
    const bool start = (data[2] & 0x80) != 0;
    size_t header = 3;
    if (start && donl) header += 2;  // DONL travels in the first fragment only
    if (size <= header) return 7;
    if (start) {
      Append(out, kStartCode, sizeof(kStartCode));
      out.push_back(static_cast<uint8_t>((data[0] & 0x81) | ((data[2] & 0x3f) << 1)));
      out.push_back(data[1]);
    }
    Append(out, data + header, size - header);
    return 0;
  }
  if (type == 50) return 7;
  if (donl) {
    // Single NAL unit packet: the DONL sits between the payload header and the payload.
    if (size <= 4) return 7;
    Append(out, kStartCode, sizeof(kStartCode));
    Append(out, data, 2);
    Append(out, data + 4, size - 4);
    return 0;
  }
  AppendNal(out, data, size);
  return 0;
}

}  // namespace

int H264ToAnnexB(const uint32_t* offsets, size_t count, const uint8_t* payload, size_t size,
                 std::vector<uint8_t>& out) {
  out.clear();
  for (size_t i = 0; i <= count; ++i) {
    Piece piece{};
    if (const int code = Cut(offsets, count, size, i, 1, 2, piece, payload); code != 0) return code;
    if (piece.size == 0) return 1;
    if (const int code = H264Piece(piece.data, piece.size, out); code != 0) return code;
  }
  return 0;
}

int H265ToAnnexB(bool donl, const uint32_t* offsets, size_t count, const uint8_t* payload,
                 size_t size, std::vector<uint8_t>& out) {
  out.clear();
  for (size_t i = 0; i <= count; ++i) {
    Piece piece{};
    if (const int code = Cut(offsets, count, size, i, 1, 3, piece, payload); code != 0) return code;
    if (piece.size < 2) return 2;
    if (const int code = H265Piece(donl, piece.data, piece.size, out); code != 0) return code;
  }
  return 0;
}

}  // namespace decoder
