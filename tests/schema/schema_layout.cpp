// The wire layout of the protocol schema as flatc compiles it, as text: the listing that the
// build makes from the binary schema (flatc -b --schema) and compares with the checked-in copy.
//
//   schema_layout <schema.bfbs> <listing.txt>

#include <flatbuffers/reflection_generated.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using reflection::BaseType;

// This text opens the listing and so takes part in the comparison: rewording it here changes the
// output even when the schema is the same, and the checked-in copy has to be rewritten with it.
const char* kHeader =
    "# The wire layout of the protocol schema (client/schema/*.fbs) as flatc compiles it.\n"
    "# Per table: each field's voffset, name, type and default; per struct: its size, alignment\n"
    "# and member offsets; per enumeration: its stored type and values. Generated, not edited:\n"
    "# a change here is a change of the wire. Rewrite it with the build's target\n"
    "# schema_layout_update.\n";

// String accessors return null for a field left out of the buffer. The "?" keeps such an entry in
// the listing, and it is also the key that a nameless entry is sorted by.
std::string Name(const flatbuffers::String* name) { return name == nullptr ? std::string("?") : name->str(); }

// The null result is a test as well as a failure: Element takes it as the sign to try the types
// that are not scalars, and Default to print no default.
const char* ScalarName(BaseType type) {
  switch (type) {
    case BaseType::UType: return "utype";
    case BaseType::Bool: return "bool";
    case BaseType::Byte: return "byte";
    case BaseType::UByte: return "ubyte";
    case BaseType::Short: return "short";
    case BaseType::UShort: return "ushort";
    case BaseType::Int: return "int";
    case BaseType::UInt: return "uint";
    case BaseType::Long: return "long";
    case BaseType::ULong: return "ulong";
    case BaseType::Float: return "float";
    case BaseType::Double: return "double";
    default: return nullptr;
  }
}

class Lister {
 public:
  // Keeps a reference and no copy, so the buffer that holds the schema must outlive the Lister.
  explicit Lister(const reflection::Schema& schema) : schema_(schema) {}

  std::string List() const {
    std::ostringstream out;
    out << kHeader;
    // These are copies of the pointers, so sorting them leaves the schema's own vectors in place.
    // EnumName and ObjectName depend on that, because a type's index counts in the stored order.
    std::vector<const reflection::Enum*> enums(schema_.enums()->begin(), schema_.enums()->end());
    std::vector<const reflection::Object*> objects(schema_.objects()->begin(), schema_.objects()->end());
    auto by_name = [](const auto* a, const auto* b) { return Name(a->name()) < Name(b->name()); };
    std::sort(enums.begin(), enums.end(), by_name);
    std::sort(objects.begin(), objects.end(), by_name);
    for (const reflection::Enum* e : enums) ListEnum(out, *e);
    // Two passes over the same sorted list put the structs ahead of the tables, with each group in
    // name order.
    for (const reflection::Object* o : objects) {
      if (o->is_struct()) ListStruct(out, *o);
    }
    for (const reflection::Object* o : objects) {
      if (!o->is_struct()) ListTable(out, *o);
    }
    return out.str();
  }

 private:
  // The verifier checks that offsets stay inside the buffer, not that an index fits its vector, so
  // the range is tested here. The sign is tested before the cast to unsigned.
  std::string EnumName(int32_t index) const {
    const auto* enums = schema_.enums();
    return index >= 0 && static_cast<uint32_t>(index) < enums->size() ? Name(enums->Get(index)->name()) : "?";
  }
  std::string ObjectName(int32_t index) const {
    const auto* objects = schema_.objects();
    return index >= 0 && static_cast<uint32_t>(index) < objects->size() ? Name(objects->Get(index)->name()) : "?";
  }

  // A scalar of an enumeration shows both: "ubyte (quarvex.Severity)".
  std::string Element(BaseType type, int32_t index) const {
    if (const char* scalar = ScalarName(type)) {
      // A type that refers to no enumeration has index -1 and prints as the bare scalar, such as
      // "ubyte".
      return index >= 0 ? std::string(scalar) + " (" + EnumName(index) + ")" : scalar;
    }
    switch (type) {
      case BaseType::String: return "string";
      case BaseType::Obj: return ObjectName(index);
      case BaseType::Union: return "union " + EnumName(index);
      // The number keeps an unhandled type visible in the listing: base type 0 prints as "?0".
      default: return "?" + std::to_string(static_cast<int>(type));
    }
  }

  std::string TypeName(const reflection::Type& type) const {
    switch (type.base_type()) {
      // For a container, base_type names only the container and index belongs to the element. A
      // vector of UByte with index -1 gives "[ubyte]", and a fixed array of four gives
      // "[ubyte:4]".
      case BaseType::Vector: return "[" + Element(type.element(), type.index()) + "]";
      case BaseType::Array:
        return "[" + Element(type.element(), type.index()) + ":" + std::to_string(type.fixed_length()) + "]";
      default: return Element(type.base_type(), type.index());
    }
  }

  static std::string Default(const reflection::Field& field) {
    const BaseType type = field.type()->base_type();
    if (ScalarName(type) == nullptr) return "";
    // Has to come before the value is read: an optional scalar's stored default is plain zero,
    // which would print as " = 0" and hide that absence is null.
    if (field.optional()) return " = null";
    if (type == BaseType::Bool) return field.default_integer() != 0 ? " = true" : " = false";
    if (type == BaseType::Float || type == BaseType::Double) {
      char text[64];
      // Without a format, to_chars writes the shortest text that reads back as the same double,
      // whatever the locale: 0.5 gives "0.5" and 1.0 gives "1". It adds no terminator, so the
      // string ends at result.ptr, and 64 bytes leave ample room.
      const auto result = std::to_chars(text, text + sizeof text, field.default_real());
      return " = " + std::string(text, result.ptr);
    }
    return " = " + std::to_string(field.default_integer());
  }

  static std::string Attributes(const reflection::Field& field) {
    std::string text;
    if (field.deprecated()) text += " (deprecated)";
    if (field.required()) text += " (required)";
    if (field.key()) text += " (key)";
    return text;
  }

  // Orders by place on the wire instead of by name. The offset is a voffset for a table and a byte
  // offset for a struct, and one sort serves both.
  static std::vector<const reflection::Field*> Fields(const reflection::Object& object) {
    std::vector<const reflection::Field*> fields(object.fields()->begin(), object.fields()->end());
    std::sort(fields.begin(), fields.end(), [](const auto* a, const auto* b) { return a->offset() < b->offset(); });
    return fields;
  }

  void ListEnum(std::ostream& out, const reflection::Enum& e) const {
    out << (e.is_union() ? "union " : "enum ") << Name(e.name()) << ": " << TypeName(*e.underlying_type()) << "\n";
    std::vector<const reflection::EnumVal*> values(e.values()->begin(), e.values()->end());
    std::sort(values.begin(), values.end(), [](const auto* a, const auto* b) { return a->value() < b->value(); });
    for (const reflection::EnumVal* value : values) out << "  " << value->value() << " " << Name(value->name()) << "\n";
  }

  // Members are stored inline and are always present, so they print with neither default nor
  // attributes. The size includes padding.
  void ListStruct(std::ostream& out, const reflection::Object& object) const {
    out << "struct " << Name(object.name()) << " (size " << object.bytesize() << ", align " << object.minalign()
        << ")\n";
    for (const reflection::Field* field : Fields(object)) {
      out << "  " << field->offset() << " " << Name(field->name()) << ": " << TypeName(*field->type()) << "\n";
    }
  }

  // The number printed is the voffset, 4 + 2 * id: the field with id 0 shows as 4 and the one with
  // id 3 as 10.
  void ListTable(std::ostream& out, const reflection::Object& object) const {
    out << "table " << Name(object.name()) << "\n";
    for (const reflection::Field* field : Fields(object)) {
      out << "  " << field->offset() << " " << Name(field->name()) << ": " << TypeName(*field->type())
          << Default(*field) << Attributes(*field) << "\n";
    }
  }

  const reflection::Schema& schema_;
};

// An empty file counts as read and gives an empty text, which the verifier in Write then turns
// down.
bool Read(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

int Write(const char* bfbs, const char* listing) {
  std::string bytes;
  if (!Read(bfbs, bytes)) {
    std::cerr << "schema_layout: cannot read " << bfbs << "\n";
    return 2;
  }
  flatbuffers::Verifier verifier(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  // Must precede GetSchema, which only casts the pointer. The listing follows offsets and
  // dereferences vectors and types unchecked, relying on the bounds and the required fields tested
  // here.
  if (!reflection::VerifySchemaBuffer(verifier)) {
    std::cerr << "schema_layout: " << bfbs << " is not a binary schema\n";
    return 2;
  }
  const std::string text = Lister(*reflection::GetSchema(bytes.data())).List();
  // Opened only once the listing is complete, so an unreadable or invalid schema leaves the old
  // listing untouched. Binary mode keeps "\n" as one byte on each platform, which a comparison of
  // files needs.
  std::ofstream out(listing, std::ios::binary | std::ios::trunc);
  out << text;
  // Closing flushes what is still buffered, so a late failure such as a full disk shows in the
  // stream's state before it is tested.
  out.close();
  if (!out) {
    std::cerr << "schema_layout: cannot write " << listing << "\n";
    return 2;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3) return Write(argv[1], argv[2]);
  std::cerr << "usage: schema_layout <schema.bfbs> <listing.txt>\n";
  return 2;
}
