#pragma once
// The Annex B targets' own packetiser: NAL units chosen by the fuzz input, sent as the RTP
// packets a camera would send (RFC 6184, RFC 7798), and the Annex B stream that must come back
// from them. A depacketiser that takes a header, a decoding-order number or a size by the wrong
// count still writes input bytes in their order; only the exact stream shows it.
//
// The input, after the targets' flags byte, is a run of packets, each
//
// | bytes  | field                                                                         |
// |--------|-------------------------------------------------------------------------------|
// | 1      | bits 0-1 kind: 0 single NAL unit; 1 aggregation (STAP-A, AP) of 1 + n units   |
// |        | (H.265: 2 + n); 2 fragmentation (FU-A, FU) into 2 + n fragments, fewer when   |
// |        | the unit is shorter; 3 the same, H.264 opening with an FU-B. Bits 2-3 n       |
// | 2      | unit length, little-endian, its low 11 bits (raised to the least the kind     |
// |        | needs)                                                                        |
// | length | the unit: its NAL header (where needed, made one that travels as a unit:      |
// |        | H.264 type 1 to 23; H.265 type 0 to 47, layer 0, TID not 0), then its payload |
//
// with the last two fields once per unit of an aggregation. The run ends at the first packet
// the input cannot fill. With `donl` every packet carries the H.265 decoding-order fields.
// Example (H.264): 00 03 00 65 88 84 | 05 02 00 67 42 01 00 68 is a single NAL unit packet
// 65 88 84, then a STAP-A of 67 42 and 68.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct RtpPackets {
  std::vector<uint8_t> payload;    // the packets back to back
  std::vector<uint32_t> offsets;   // where each packet after the first begins
  std::vector<uint8_t> expected;   // every unit after a four-byte start code, in order

  // A heap block of the payload's exact size, so that a read past the last packet shows.
  std::unique_ptr<uint8_t[]> Block() const {
    std::unique_ptr<uint8_t[]> block(new uint8_t[payload.size()]);
    std::copy(payload.begin(), payload.end(), block.get());
    return block;
  }
};

namespace rtp_packetiser {

using Bytes = std::vector<uint8_t>;

struct Cursor {
  const uint8_t* data;
  size_t size;
  size_t at = 0;

  bool Byte(uint8_t& b) {
    if (at == size) return false;
    b = data[at++];
    return true;
  }
  // A unit of at least `least` bytes; false when the input has no more.
  bool Unit(size_t least, Bytes& unit) {
    if (size - at < 2) return false;
    size_t length = std::max<size_t>((data[at] | (data[at + 1] << 8)) & 0x7ff, least);
    at += 2;
    length = std::min(length, size - at);
    if (length < least) return false;
    unit.assign(data + at, data + at + length);
    at += length;
    return true;
  }
};

inline void Put16(Bytes& out, size_t value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

inline void Send(RtpPackets& p, const Bytes& packet) {
  if (!p.payload.empty()) p.offsets.push_back(static_cast<uint32_t>(p.payload.size()));
  p.payload.insert(p.payload.end(), packet.begin(), packet.end());
}

inline void Expect(RtpPackets& p, const Bytes& unit) {
  p.expected.insert(p.expected.end(), {0, 0, 0, 1});
  p.expected.insert(p.expected.end(), unit.begin(), unit.end());
}

// Size of fragment k of `count` over `total` bytes, the first ones a byte longer.
inline size_t Share(size_t total, size_t count, size_t k) { return total / count + (k < total % count ? 1 : 0); }

// The FU header of fragment k of `count`: start and end bits, and the unit's type.
inline uint8_t FuHeader(size_t k, size_t count, unsigned type) {
  return static_cast<uint8_t>((k == 0 ? 0x80 : 0) | (k + 1 == count ? 0x40 : 0) | type);
}

// `units.size()` units for one aggregation packet, each made one that travels as a unit by
// `make`; false when the input has no more.
template <typename Make>
bool Units(Cursor& in, size_t least, Make make, std::vector<Bytes>& units) {
  for (Bytes& unit : units) {
    if (!in.Unit(least, unit)) return false;
    make(unit);
  }
  return true;
}

// Sends `unit` as up to `count` fragments of what follows its `header` bytes, fewer when it is
// shorter, each behind the bytes `head(k, count)` gives, and expects the whole unit back.
template <typename Head>
void Fragment(RtpPackets& p, const Bytes& unit, size_t header, size_t count, Head head) {
  const size_t rest = unit.size() - header;
  count = std::min(count, rest);
  for (size_t k = 0, pos = header; k < count; ++k) {
    const size_t length = Share(rest, count, k);
    Bytes packet = head(k, count);
    packet.insert(packet.end(), unit.begin() + static_cast<ptrdiff_t>(pos),
                  unit.begin() + static_cast<ptrdiff_t>(pos + length));
    Send(p, packet);
    pos += length;
  }
  Expect(p, unit);
}

// A type that travels as a NAL unit (1 to 23), other bits kept.
inline void MakeH264Unit(Bytes& unit) {
  const unsigned type = unit[0] & 0x1f;
  if (type == 0 || type > 23) unit[0] = static_cast<uint8_t>((unit[0] & 0xe0) | (1 + type % 23));
}

// A type below the packet types (0 to 47), layer 0 (the only one the decoder takes), TID 1 to 7.
inline void MakeH265Unit(Bytes& unit) {
  unsigned type = (unit[0] >> 1) & 0x3f;
  if (type > 47) type -= 48;
  unit[0] = static_cast<uint8_t>((unit[0] & 0x80) | (type << 1));
  unit[1] = static_cast<uint8_t>((unit[1] & 7) == 0 ? 1 : unit[1] & 7);
}

}  // namespace rtp_packetiser

inline RtpPackets PacketiseH264(const uint8_t* data, size_t size) {
  using namespace rtp_packetiser;
  RtpPackets p;
  Cursor in{data, size};
  uint16_t don = 0;
  uint8_t op = 0;
  while (in.Byte(op)) {
    const unsigned kind = op & 3, n = (op >> 2) & 3;
    if (kind == 0) {
      Bytes unit;
      if (!in.Unit(1, unit)) break;
      MakeH264Unit(unit);
      Send(p, unit);
      Expect(p, unit);
    } else if (kind == 1) {
      std::vector<Bytes> units(1 + n);
      if (!Units(in, 1, MakeH264Unit, units)) break;
      // F set if any unit's is, NRI the highest.
      uint8_t f = 0, nri = 0;
      for (const auto& unit : units) {
        f = static_cast<uint8_t>(f | (unit[0] & 0x80));
        nri = std::max<uint8_t>(nri, unit[0] & 0x60);
      }
      Bytes packet = {static_cast<uint8_t>(f | nri | 24)};
      for (const auto& unit : units) {
        Put16(packet, unit.size());
        packet.insert(packet.end(), unit.begin(), unit.end());
      }
      Send(p, packet);
      for (const auto& unit : units) Expect(p, unit);
    } else {
      Bytes unit;
      if (!in.Unit(3, unit)) break;
      MakeH264Unit(unit);
      Fragment(p, unit, 1, 2 + n, [&](size_t k, size_t count) {
        const bool fub = k == 0 && kind == 3;
        Bytes head = {static_cast<uint8_t>((unit[0] & 0xe0) | (fub ? 29 : 28)), FuHeader(k, count, unit[0] & 0x1f)};
        if (fub) Put16(head, don);
        return head;
      });
    }
    don = static_cast<uint16_t>(don + (kind == 1 ? 1 + n : 1));
  }
  return p;
}

inline RtpPackets PacketiseH265(bool donl, const uint8_t* data, size_t size) {
  using namespace rtp_packetiser;
  RtpPackets p;
  Cursor in{data, size};
  uint16_t don = 0;
  uint8_t op = 0;
  while (in.Byte(op)) {
    const unsigned kind = op & 3, n = (op >> 2) & 3;
    if (kind == 0) {
      // With DONL the decoder wants a payload byte after it.
      Bytes unit;
      if (!in.Unit(donl ? 3 : 2, unit)) break;
      MakeH265Unit(unit);
      Bytes packet(unit.begin(), unit.begin() + 2);
      if (donl) Put16(packet, don);
      packet.insert(packet.end(), unit.begin() + 2, unit.end());
      Send(p, packet);
      Expect(p, unit);
      ++don;
    } else if (kind == 1) {
      std::vector<Bytes> units(2 + n);
      if (!Units(in, 2, MakeH265Unit, units)) break;
      // F set if any unit's is, TID the lowest.
      uint8_t f = 0, tid = 7;
      for (const auto& unit : units) {
        f = static_cast<uint8_t>(f | (unit[0] & 0x80));
        tid = std::min<uint8_t>(tid, unit[1]);
      }
      Bytes packet = {static_cast<uint8_t>(f | (48 << 1)), tid};
      for (size_t k = 0; k < units.size(); ++k) {
        if (donl && k == 0) Put16(packet, don);
        if (donl && k != 0) packet.push_back(0);  // DOND: the next number
        Put16(packet, units[k].size());
        packet.insert(packet.end(), units[k].begin(), units[k].end());
        ++don;
      }
      Send(p, packet);
      for (const auto& unit : units) Expect(p, unit);
    } else {
      Bytes unit;
      if (!in.Unit(4, unit)) break;
      MakeH265Unit(unit);
      const unsigned type = (unit[0] >> 1) & 0x3f;
      Fragment(p, unit, 2, 2 + n, [&](size_t k, size_t count) {
        Bytes head = {static_cast<uint8_t>((unit[0] & 0x81) | (49 << 1)), unit[1], FuHeader(k, count, type)};
        if (donl && k == 0) Put16(head, don);
        return head;
      });
      ++don;
    }
  }
  return p;
}
