// Layouts and I/O chips to and from their message tables. Every child is complete before the
// table that refers to it is started; the generated builders add the fields by size class.

#include "client/layout_conversion.h"

#include <string>

#include "client/schema/devices_generated.h"
#include "client/schema/layouts_generated.h"

namespace quarvex {

namespace {

using ItemTables = std::vector<flatbuffers::Offset<LayoutView>>;

// The items of `items1` never write voffset 14; those of `items2` carry value1 there.
ItemTables PackItems(flatbuffers::FlatBufferBuilder& builder, const std::vector<LAYOUTWINDOWITEM>& items,
                     bool withvalue1) {
  ItemTables tables;
  tables.reserve(items.size());
  for (const LAYOUTWINDOWITEM& item : items) {
    // The signed members travel as unsigned 32-bit fields and UnpackItems casts them back: a
    // value2 of -1 goes out as 4294967295 and returns as -1. The 0 passed in place of value1
    // equals the field's default, which is how the builder comes to leave it out.
    tables.push_back(CreateLayoutView(builder, item.token, static_cast<uint32_t>(item.value2),
                                      static_cast<uint32_t>(item.value3), static_cast<uint32_t>(item.value4),
                                      static_cast<uint32_t>(item.value5),
                                      withvalue1 ? static_cast<uint32_t>(item.value1) : 0u));
  }
  return tables;
}

// UnpackLayout reads items1 through maps() and items2 through recordings(). The flag given to
// PackItems here must match the one given to UnpackItems there, or value1 is lost on one side.
flatbuffers::Offset<LayoutWindow> PackWindow(flatbuffers::FlatBufferBuilder& builder, const LAYOUTWINDOW& window) {
  const ItemTables items1 = PackItems(builder, window.items1, false);
  const ItemTables items2 = PackItems(builder, window.items2, true);
  // Both vectors have the same offset type, so exchanging them in the call below would compile and
  // silently swap the lists. Building items2 first only settles where the bytes lie; the argument
  // position decides the field.
  const auto items2vector = builder.CreateVector(items2);
  const auto items1vector = builder.CreateVector(items1);
  return CreateLayoutWindow(builder, window.token, window.flag1, window.flag2, window.value1, window.value2,
                            window.value3, window.value4, window.value5, window.value6, window.value7, window.value8,
                            static_cast<uint32_t>(window.value9), static_cast<uint32_t>(window.value10),
                            items1vector, items2vector);
}

// An absent vector gives an empty list, just as an empty one does, so callers pass the field
// without a null test.
std::vector<LAYOUTWINDOWITEM> UnpackItems(const flatbuffers::Vector<flatbuffers::Offset<LayoutView>>* views,
                                          bool withvalue1) {
  std::vector<LAYOUTWINDOWITEM> items;
  if (views == nullptr) return items;
  items.reserve(views->size());
  for (const LayoutView* view : *views) {
    // The aggregate takes value1 second, while CreateLayoutView takes it last. The casts are
    // required: an unsigned variable inside braces would be a narrowing conversion and fail to
    // compile. Without `withvalue1` a trackid present in the message is ignored.
    items.push_back({view->token(), withvalue1 ? static_cast<int32_t>(view->trackid()) : 0,
                     static_cast<int32_t>(view->x()), static_cast<int32_t>(view->y()),
                     static_cast<int32_t>(view->width()), static_cast<int32_t>(view->height())});
  }
  return items;
}

}  // namespace

flatbuffers::Offset<Layout> PackLayout(flatbuffers::FlatBufferBuilder& builder, const LAYOUT& layout) {
  std::vector<flatbuffers::Offset<LayoutWindow>> windows;
  windows.reserve(layout.windows.size());
  for (const LAYOUTWINDOW& window : layout.windows) windows.push_back(PackWindow(builder, window));
  const auto windowvector = builder.CreateVector(windows);
  const auto name = builder.CreateString(layout.name);
  return CreateLayout(builder, layout.token, name, windowvector, layout.flag);
}

std::vector<flatbuffers::Offset<Layout>> PackLayouts(const std::vector<LAYOUT>& layouts,
                                                     flatbuffers::FlatBufferBuilder& builder) {
  std::vector<flatbuffers::Offset<Layout>> tables;
  tables.reserve(layouts.size());
  for (const LAYOUT& layout : layouts) tables.push_back(PackLayout(builder, layout));
  return tables;
}

// Strings and numbers are copied out, so the result stays usable after the buffer is released.
LAYOUT UnpackLayout(const Layout* layout) {
  LAYOUT result;
  if (const auto* windows = layout->windows(); windows != nullptr) {
    result.windows.reserve(windows->size());
    for (const LayoutWindow* window : *windows) {
      // The members are filled by position, in the order in which PackWindow passes them. A pair
      // of coordinates exchanged on one side only would still compile.
      result.windows.push_back({window->token(), window->mainwindow(), window->maximized(), window->screenx(),
                                window->screeny(), window->screenwidth(), window->screenheight(), window->x(),
                                window->y(), window->width(), window->height(),
                                static_cast<int32_t>(window->gridwidth()), static_cast<int32_t>(window->gridheight()),
                                UnpackItems(window->maps(), false), UnpackItems(window->recordings(), true)});
    }
  }
  result.flag = layout->hidden();
  // Assigning by size keeps a name that holds a zero byte whole; an absent name leaves the string
  // empty.
  if (const flatbuffers::String* name = layout->name(); name != nullptr) {
    result.name.assign(name->c_str(), name->size());
  }
  result.token = layout->token();
  result.value = 0;
  return result;
}

std::vector<flatbuffers::Offset<Chip>> PackIOChips(const std::vector<IOCHIP>& chips,
                                                   flatbuffers::FlatBufferBuilder& builder) {
  std::vector<flatbuffers::Offset<Chip>> tables;
  tables.reserve(chips.size());
  for (const IOCHIP& chip : chips) {
    // The offset lists live inside the loop so that each chip starts with empty ones. Carried
    // over, they would make a chip refer to the lines of the chips before it too.
    std::vector<flatbuffers::Offset<Line>> lines;
    lines.reserve(chip.lines.size());
    for (const IOCHIPLINE& line : chip.lines) {
      const auto text = builder.CreateString(line.text);
      lines.push_back(CreateLine(builder, static_cast<uint32_t>(line.line), text));
    }
    std::vector<flatbuffers::Offset<InputLine>> inputs;
    inputs.reserve(chip.inputs.size());
    for (const IOCHIPINPUT& input : chip.inputs) {
      // The cast keeps the low eight bits of value1, and the comparisons reduce value2 and value3
      // to flags: 1 and 2 both go out as true.
      inputs.push_back(CreateInputLine(builder, static_cast<uint32_t>(input.line), static_cast<uint8_t>(input.value1),
                                       input.value2 != 0, input.value3 != 0));
    }
    std::vector<flatbuffers::Offset<OutputLine>> outputs;
    outputs.reserve(chip.outputs.size());
    for (const IOCHIPOUTPUT& output : chip.outputs) {
      outputs.push_back(CreateOutputLine(builder, static_cast<uint32_t>(output.line),
                                         static_cast<uint8_t>(output.value1), output.value2 != 0,
                                         output.value3 != 0));
    }
    const auto outputvector = builder.CreateVector(outputs);
    const auto inputvector = builder.CreateVector(inputs);
    const auto linevector = builder.CreateVector(lines);
    const auto name = builder.CreateString(chip.name);
    tables.push_back(CreateChip(builder, name, linevector, inputvector, outputvector));
  }
  return tables;
}

}  // namespace quarvex
