#pragma once
// Layouts and I/O chips to and from their message tables. The writers copy whatever the
// records hold and append to the caller's builder (no table may be open); offsets are valid
// in that builder until it is cleared. Strings and lists are always written, empty ones
// included; scalars equal to their default (0, false) are left out.
//
// Two members have no wire form: LAYOUT::value, and LAYOUTWINDOWITEM::value1 of the items of
// `items1` (only the items of `items2` carry it, at LayoutView voffset 14). Both read back as 0.

#include <vector>

#include <flatbuffers/flatbuffers.h>

#include "client/records_device.h"
#include "client/records_layout.h"

namespace quarvex {

struct Chip;
struct Layout;

flatbuffers::Offset<Layout> PackLayout(flatbuffers::FlatBufferBuilder& builder, const LAYOUT& layout);
std::vector<flatbuffers::Offset<Layout>> PackLayouts(const std::vector<LAYOUT>& layouts,
                                                     flatbuffers::FlatBufferBuilder& builder);
// `layout` lies in a buffer that passed the verifier and is not null.
LAYOUT UnpackLayout(const Layout* layout);

std::vector<flatbuffers::Offset<Chip>> PackIOChips(const std::vector<IOCHIP>& chips,
                                                   flatbuffers::FlatBufferBuilder& builder);

}  // namespace quarvex
