#pragma once
// Verification of a received frame body against the root table its message number names.
// A body is read only after it verified; a body that fails is rejected whole.

#include <cstddef>
#include <cstdint>
#include <span>

#include <flatbuffers/flatbuffers.h>

namespace quarvex::schema {

namespace detail {

// flatbuffers 2.0.8 checks the 4-byte length of a vector for alignment but not the elements
// behind it, so a vector of 8-byte scalars or of 16-byte structs with 8-byte members can sit
// 4 bytes off and be read misaligned. This walks the verified tree (through the type tables
// that flatc writes with --reflect-types) and checks every vector's elements.
bool VectorElementsAligned(const uint8_t* body, const flatbuffers::TypeTable* root_type);

// Whether any vector reachable from the root holds elements wider than the 4 bytes the
// verifier already aligns (8-byte scalars, structs with 8-byte members). Bodies of the other
// tables need no walk.
bool HasWideVectors(const flatbuffers::TypeTable* root_type);

}  // namespace detail

// Every body holds at least the root offset, a vtable and its table: 4 + 4 + 4 bytes.
inline constexpr size_t kMinBodySize = 12;

// flatbuffers asserts (and so aborts a debug build) on a buffer of 2^31 - 1 bytes or more,
// so such a body is refused before a verifier is made.
inline constexpr size_t kMaxBodySize = FLATBUFFERS_MAX_BUFFER_SIZE - 1;

// The options of every verification, set explicitly rather than left to the library's
// defaults, so that a newer flatbuffers cannot change what is accepted.
inline flatbuffers::Verifier::Options VerifierOptions() {
  flatbuffers::Verifier::Options options;
  options.max_depth = 64;
  options.max_tables = 1000000;
  options.check_alignment = true;
  options.check_nested_flatbuffers = true;
  return options;
}

// True when `body` is one finished flatbuffer (no file identifier, no size prefix) whose
// root is a well-formed `Table`: every offset, string, vector, vector element and nested
// table in bounds and aligned (relative to the body's start), depth and table count within
// the options, required fields present.
template <typename Table>
bool VerifyBody(std::span<const uint8_t> body) {
  if (body.size() < kMinBodySize || body.size() > kMaxBodySize) return false;
  flatbuffers::Verifier verifier(body.data(), body.size(), VerifierOptions());
  if (!verifier.VerifyBuffer<Table>(nullptr)) return false;
  static const bool wide = detail::HasWideVectors(Table::MiniReflectTypeTable());
  return !wide || detail::VectorElementsAligned(body.data(), Table::MiniReflectTypeTable());
}

// The root table of a body that verified as `Table`, or nullptr. The accessors then read in
// place, so `body` must outlive the result. Inline structs of 8-byte members are read
// through plain member loads: keep the body at an 8-aligned address (a buffer of its own,
// not a slice behind the 12-byte frame header).
template <typename Table>
const Table* ReadBody(std::span<const uint8_t> body) {
  if (!VerifyBody<Table>(body)) return nullptr;
  return flatbuffers::GetRoot<Table>(body.data());
}

}  // namespace quarvex::schema
