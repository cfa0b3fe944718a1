#pragma once
// The pattern of every list converter: reserve, test each element's needed fields, convert
// it, and on the first rejected element return code 4 with the converter's text and nothing
// else. Included only by the converter sources.

#include "client/list_converters.h"
#include "client/table_reading.h"

namespace quarvex::client {

template <typename Out, typename In, typename Valid, typename Convert>
Converted<Out> ConvertList(const TableList<In>& list, DecodeBudget& budget, const char* invalid_text, Valid valid,
                           Convert convert) {
  Converted<Out> result;
  reading::ChargeList(budget, list.size(), sizeof(Out));
  result.second.reserve(list.size());
  for (flatbuffers::uoffset_t i = 0; i < list.size(); ++i) {
    const In& element = *list.Get(i);
    if (!valid(element)) return {Error(4, invalid_text), {}};
    result.second.push_back(convert(element, budget));
  }
  return result;
}

}  // namespace quarvex::client
