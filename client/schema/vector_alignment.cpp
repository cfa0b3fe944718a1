#include "client/schema/verify.h"

#include <algorithm>
#include <vector>

namespace quarvex::schema::detail {
namespace {

size_t ScalarSize(flatbuffers::ElementaryType type) {
  switch (type) {
    case flatbuffers::ET_SHORT:
    case flatbuffers::ET_USHORT: return 2;
    case flatbuffers::ET_INT:
    case flatbuffers::ET_UINT:
    case flatbuffers::ET_FLOAT: return 4;
    case flatbuffers::ET_LONG:
    case flatbuffers::ET_ULONG:
    case flatbuffers::ET_DOUBLE: return 8;
    default: return 1;
  }
}

// A struct is aligned like its widest member.
size_t StructAlignment(const flatbuffers::TypeTable* type) {
  size_t alignment = 1;
  for (size_t i = 0; i < type->num_elems; ++i) {
    const auto code = type->type_codes[i];
    const auto base = flatbuffers::ElementaryType(code.base_type);
    const size_t member = base == flatbuffers::ET_SEQUENCE ? StructAlignment(type->type_refs[code.sequence_ref]())
                                                           : ScalarSize(base);
    alignment = std::max(alignment, member);
  }
  return alignment;
}

bool TableAligned(const flatbuffers::Table* table, const flatbuffers::TypeTable* type, const uint8_t* body);

// Field i of a table sits at voffset 4 + 2i; reserved slots are in the type table too (as the
// scalars they were declared as), so indexes and voffsets agree.
bool FieldAligned(const flatbuffers::Table* table, const flatbuffers::TypeTable* type, size_t i,
                  const uint8_t* body) {
  const auto code = type->type_codes[i];
  const auto base = flatbuffers::ElementaryType(code.base_type);
  const bool nested = base == flatbuffers::ET_SEQUENCE;
  if (!code.is_repeating && !nested) return true;  // a scalar or string: checked by the verifier
  const auto voffset = flatbuffers::voffset_t(4 + 2 * i);
  if (!table->CheckField(voffset)) return true;
  const flatbuffers::TypeTable* ref = nested ? type->type_refs[code.sequence_ref]() : nullptr;
  if (!code.is_repeating) {
    // A nested table; an inline struct field was checked with its alignment by the verifier.
    if (ref->st != flatbuffers::ST_TABLE) return true;
    return TableAligned(table->GetPointer<const flatbuffers::Table*>(voffset), ref, body);
  }
  const auto* vector = table->GetPointer<const flatbuffers::Vector<uint8_t>*>(voffset);
  // An empty vector has no element to misread; builders do not pad before its length word.
  if (vector->size() == 0) return true;
  if (nested && ref->st == flatbuffers::ST_TABLE) {
    const auto* tables = reinterpret_cast<const flatbuffers::Vector<flatbuffers::Offset<flatbuffers::Table>>*>(vector);
    for (const flatbuffers::Table* element : *tables) {
      if (!TableAligned(element, ref, body)) return false;
    }
    return true;
  }
  const size_t alignment = nested ? StructAlignment(ref) : ScalarSize(base);
  return size_t(vector->Data() - body) % alignment == 0;
}

bool TableAligned(const flatbuffers::Table* table, const flatbuffers::TypeTable* type, const uint8_t* body) {
  for (size_t i = 0; i < type->num_elems; ++i) {
    if (!FieldAligned(table, type, i, body)) return false;
  }
  return true;
}

bool Wide(const flatbuffers::TypeTable* type, std::vector<const flatbuffers::TypeTable*>& seen) {
  if (std::find(seen.begin(), seen.end(), type) != seen.end()) return false;
  seen.push_back(type);
  for (size_t i = 0; i < type->num_elems; ++i) {
    const auto code = type->type_codes[i];
    const auto base = flatbuffers::ElementaryType(code.base_type);
    const flatbuffers::TypeTable* ref =
        base == flatbuffers::ET_SEQUENCE ? type->type_refs[code.sequence_ref]() : nullptr;
    if (ref != nullptr && ref->st == flatbuffers::ST_TABLE) {
      if (Wide(ref, seen)) return true;
    } else if (code.is_repeating && (ref != nullptr ? StructAlignment(ref) : ScalarSize(base)) > 4) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool HasWideVectors(const flatbuffers::TypeTable* root_type) {
  std::vector<const flatbuffers::TypeTable*> seen;
  return Wide(root_type, seen);
}

bool VectorElementsAligned(const uint8_t* body, const flatbuffers::TypeTable* root_type) {
  return TableAligned(flatbuffers::GetRoot<flatbuffers::Table>(body), root_type, body);
}

}  // namespace quarvex::schema::detail
