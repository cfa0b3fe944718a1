#pragma once
// Looking into built message tables from tests: which voffsets a table holds, and a list of
// tables finished and verified on its own so that its elements can be read back.

#include <cstdint>
#include <vector>

#include <flatbuffers/flatbuffers.h>
#include <gtest/gtest.h>

namespace quarvex::testing {

// The voffsets present in a table's vtable, ascending.
template <typename T>
std::vector<uint16_t> PresentFields(const T* table) {
  const uint8_t* vtable = reinterpret_cast<const flatbuffers::Table*>(table)->GetVTable();
  const auto size = flatbuffers::ReadScalar<flatbuffers::voffset_t>(vtable);
  std::vector<uint16_t> present;
  for (flatbuffers::voffset_t voffset = 4; voffset < size; voffset += 2) {
    if (flatbuffers::ReadScalar<flatbuffers::voffset_t>(vtable + voffset) != 0) present.push_back(voffset);
  }
  return present;
}

template <typename T>
using TableList = flatbuffers::Vector<flatbuffers::Offset<T>>;

// Puts `tables` into a vector at voffset 4 of a bare root table, finishes the builder and
// verifies every element as T; null when verification fails.
template <typename T>
const TableList<T>* FinishList(flatbuffers::FlatBufferBuilder& builder,
                               const std::vector<flatbuffers::Offset<T>>& tables) {
  const auto vector = builder.CreateVector(tables);
  const flatbuffers::uoffset_t start = builder.StartTable();
  builder.AddOffset(4, vector);
  builder.Finish(flatbuffers::Offset<flatbuffers::Table>(builder.EndTable(start)));
  flatbuffers::Verifier verifier(builder.GetBufferPointer(), builder.GetSize());
  const auto* root = flatbuffers::GetRoot<flatbuffers::Table>(builder.GetBufferPointer());
  const auto* list = root->GetPointer<const TableList<T>*>(4);
  const bool valid = root->VerifyTableStart(verifier) && root->VerifyOffset(verifier, 4) &&
                     verifier.VerifyVector(list) && verifier.VerifyVectorOfTables(list) && verifier.EndTable();
  return valid ? list : nullptr;
}

// Finishes `root` as the buffer's root table and verifies it; null when verification fails.
template <typename T>
const T* FinishRoot(flatbuffers::FlatBufferBuilder& builder, flatbuffers::Offset<T> root) {
  builder.Finish(root);
  flatbuffers::Verifier verifier(builder.GetBufferPointer(), builder.GetSize());
  if (!verifier.VerifyBuffer<T>(nullptr)) return nullptr;
  return flatbuffers::GetRoot<T>(builder.GetBufferPointer());
}

}  // namespace quarvex::testing
