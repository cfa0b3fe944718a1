#pragma once
// Reading values out of verified message tables into records, charging the frame's decode
// budget for every copy. Used only by the converter sources, which include the generated
// schema headers; nothing outside the receive dispatch includes this.

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include <flatbuffers/flatbuffers.h>

#include "client/decode_budget.h"

namespace quarvex::client::reading {

template <typename T>
using TableVector = flatbuffers::Vector<flatbuffers::Offset<T>>;
using StringVector = TableVector<flatbuffers::String>;

// An absent string reads as empty; a present one is copied with its stored length, so a
// zero byte inside stays part of it.
inline std::string Text(const flatbuffers::String* text, DecodeBudget& budget) {
  if (text == nullptr) return {};
  budget.Charge(text->size());
  return std::string(text->c_str(), text->size());
}

// Charges a list of `count` elements of `element_size` bytes before it is reserved, so that
// the reservation itself stays within the budget.
inline void ChargeList(DecodeBudget& budget, uint64_t count, uint64_t element_size) {
  budget.Charge(count * element_size);
}

// A vector of plain numbers, element by element, converted to `Out`.
template <typename Out, typename In>
std::vector<Out> Numbers(const flatbuffers::Vector<In>* numbers, DecodeBudget& budget) {
  std::vector<Out> result;
  if (numbers == nullptr) return result;
  ChargeList(budget, numbers->size(), sizeof(Out));
  result.reserve(numbers->size());
  for (flatbuffers::uoffset_t i = 0; i < numbers->size(); ++i) result.push_back(static_cast<Out>(numbers->Get(i)));
  return result;
}

inline std::vector<std::string> Texts(const StringVector* texts, DecodeBudget& budget) {
  std::vector<std::string> result;
  if (texts == nullptr) return result;
  ChargeList(budget, texts->size(), sizeof(std::string));
  result.reserve(texts->size());
  for (flatbuffers::uoffset_t i = 0; i < texts->size(); ++i) result.push_back(Text(texts->Get(i), budget));
  return result;
}

// One record per element table, in order; `convert` builds one record from one table.
template <typename Out, typename In, typename Convert>
std::vector<Out> Tables(const TableVector<In>* tables, DecodeBudget& budget, Convert convert) {
  std::vector<Out> result;
  if (tables == nullptr) return result;
  ChargeList(budget, tables->size(), sizeof(Out));
  result.reserve(tables->size());
  for (flatbuffers::uoffset_t i = 0; i < tables->size(); ++i) result.push_back(convert(*tables->Get(i), budget));
  return result;
}

// Like Tables, but an element for which `keep` is false is left out without a gap.
template <typename Out, typename In, typename Keep, typename Convert>
std::vector<Out> KeptTables(const TableVector<In>* tables, DecodeBudget& budget, Keep keep, Convert convert) {
  std::vector<Out> result;
  if (tables == nullptr) return result;
  ChargeList(budget, tables->size(), sizeof(Out));
  result.reserve(tables->size());
  for (flatbuffers::uoffset_t i = 0; i < tables->size(); ++i) {
    const In& table = *tables->Get(i);
    if (keep(table)) result.push_back(convert(table, budget));
  }
  return result;
}

// A vector of 16-byte structs, each copied unchanged into the `bytes` of a record.
template <typename Out, typename In>
std::vector<Out> Structs16(const flatbuffers::Vector<const In*>* structs, DecodeBudget& budget) {
  static_assert(sizeof(In) == 16 && sizeof(Out{}.bytes) == 16);
  std::vector<Out> result;
  if (structs == nullptr) return result;
  ChargeList(budget, structs->size(), sizeof(Out));
  result.resize(structs->size());
  for (flatbuffers::uoffset_t i = 0; i < structs->size(); ++i) {
    std::memcpy(result[i].bytes.data(), structs->Get(i), 16);
  }
  return result;
}

// The stored byte of an 8- or 16-bit field as the record's enumeration, unchanged.
template <typename Enum, typename Stored>
Enum As(Stored stored) {
  using Unsigned = std::make_unsigned_t<Stored>;
  return static_cast<Enum>(static_cast<Unsigned>(stored));
}

}  // namespace quarvex::client::reading
