// Track requests. The strings and vectors are written highest voffset first; the first
// argument of AddTrack2 and ChangeTrack2 defaults to 1 and is left out when it is 1.
#include "client/client.h"
#include "client/schema/tracks_generated.h"

namespace quarvex::client {

// Builds the requests that add or change a recording track, in a short form and a longer one with
// many numbered options. Each sender clears the shared builder_, writes the strings and vectors,
// passes their offsets with the scalars to the generated Create function, and frames the finished
// buffer. The strings and vectors must come first because FlatBuffers forbids creating them while
// a table is open. Parameter order and Create argument order differ, so a new field has to be
// placed in both by hand.
QUARVEX_DEFINE_REQUEST_OPERATIONS(QUARVEX_REQUESTS_TRACK)

void Client::SendAddTrack(uint64_t recordingtoken, quarvex::TrackType tracktype, const std::string& description,
                          bool fixedfiles, bool digitalsigning, bool encrypt, uint32_t flushfrequency,
                          bool recordonevent, uint32_t preeventtimerecordonevent, uint32_t posteventtimerecordonevent,
                          const std::vector<uint64_t>& files) {
  // Starts from an empty builder, since the last request sent through builder_ may still be in it.
  builder_.Clear();
  // An empty files list still creates a vector, so the field is present with length 0 rather than
  // absent. The same goes for an empty description.
  const auto filevector = builder_.CreateVector(files);
  const auto descriptionstring = builder_.CreateString(description);
  // The files offset goes between flushfrequency and recordonevent, although files is the last
  // parameter. The neighbouring bool and integer arguments convert to one another silently, so the
  // compiler will not catch two that are swapped.
  builder_.Finish(quarvex::CreateAddTrackRequest(builder_, recordingtoken, static_cast<int8_t>(tracktype),
                                                 descriptionstring, fixedfiles, digitalsigning, encrypt,
                                                 flushfrequency, filevector, recordonevent,
                                                 preeventtimerecordonevent, posteventtimerecordonevent));
  // AppendFrame has to run before builder_ is used again, because it is given a pointer into the
  // builder's buffer.
  AppendFrame(quarvex::Message{kinds::addtrack::message}, builder_.GetBufferPointer(), builder_.GetSize());
}

// Differs from SendAddTrack by the id, which follows recordingtoken and picks the track within the
// recording. There is no way to leave a setting out of the call: each one is passed on, so the
// caller supplies the values that should stay as well as those that change.
void Client::SendChangeTrack(uint64_t recordingtoken, uint32_t id, quarvex::TrackType tracktype,
                             const std::string& description, bool fixedfiles, bool digitalsigning, bool encrypt,
                             uint32_t flushfrequency, bool recordonevent, uint32_t preeventtimerecordonevent,
                             uint32_t posteventtimerecordonevent, const std::vector<uint64_t>& files) {
  builder_.Clear();
  const auto filevector = builder_.CreateVector(files);
  const auto descriptionstring = builder_.CreateString(description);
  // Same argument order as the add request, with id put in second place.
  builder_.Finish(quarvex::CreateChangeTrackRequest(builder_, recordingtoken, id, static_cast<int8_t>(tracktype),
                                                    descriptionstring, fixedfiles, digitalsigning, encrypt,
                                                    flushfrequency, filevector, recordonevent,
                                                    preeventtimerecordonevent, posteventtimerecordonevent));
  AppendFrame(quarvex::Message{kinds::changetrack::message}, builder_.GetBufferPointer(), builder_.GetSize());
}

// The option numbers follow neither the parameter order nor the table order: option19 is the first
// parameter and the last table field, and option16 stands before option15 here but after it in the
// table.
void Client::SendAddTrack2(uint8_t option19, uint64_t recordingtoken, uint64_t option1, quarvex::TrackType tracktype,
                           const std::string& description, bool fixedfiles, bool digitalsigning, bool encrypt,
                           uint32_t flushfrequency, bool recordonevent, uint32_t preeventtimerecordonevent,
                           uint32_t posteventtimerecordonevent, const std::vector<uint64_t>& files,
                           const std::string& option2, const std::string& option3, const std::string& option4,
                           const std::vector<std::string>& option5, const std::vector<std::string>& option6,
                           const std::vector<std::string>& option7, const std::vector<std::string>& option16,
                           const std::vector<std::string>& option15, uint8_t option8, uint8_t option9,
                           uint16_t option10, uint64_t option11, uint8_t option12,
                           const std::vector<std::string>& option13, uint8_t option14, uint8_t option17,
                           uint8_t option18) {
  builder_.Clear();
  // The number in each local name is the field's voffset. Fields start at 4 and go up by 2, so the
  // 27th field is at 4 + 26 * 2 = 56, which is where list56 is passed below.
  const auto list56 = builder_.CreateVectorOfStrings(option16);
  const auto list54 = builder_.CreateVectorOfStrings(option15);
  const auto list50 = builder_.CreateVectorOfStrings(option13);
  const auto list32 = builder_.CreateVectorOfStrings(option7);
  const auto list30 = builder_.CreateVectorOfStrings(option6);
  const auto list28 = builder_.CreateVectorOfStrings(option5);
  const auto text26 = builder_.CreateString(option4);
  const auto text24 = builder_.CreateString(option3);
  const auto text22 = builder_.CreateString(option2);
  const auto filevector = builder_.CreateVector(files);
  const auto descriptionstring = builder_.CreateString(description);
  // option10 is unsigned here but signed in the table. The cast keeps the 16 bits, so 65535 is
  // stored as -1 and a reader must cast back to get the value.
  builder_.Finish(quarvex::CreateAddTrack2Request(
      builder_, recordingtoken, option1, static_cast<int8_t>(tracktype), descriptionstring, fixedfiles,
      digitalsigning, encrypt, flushfrequency, filevector, text22, text24, text26, list28, list30, list32, option8,
      recordonevent, preeventtimerecordonevent, posteventtimerecordonevent, option9, static_cast<int16_t>(option10),
      option11, option12, list50, option14, list54, list56, option17, option18, option19));
  AppendFrame(quarvex::Message{kinds::addtrack2::message}, builder_.GetBufferPointer(), builder_.GetSize());
}

void Client::SendChangeTrack2(uint8_t option35, uint64_t recordingtoken, uint32_t id, uint64_t option1,
                              uint64_t option2, uint64_t option3, uint32_t option4, uint64_t option5, uint64_t option6,
                              uint32_t option29, uint64_t option30, uint64_t option31, const std::string& description,
                              bool fixedfiles, bool digitalsigning, bool encrypt, uint32_t flushfrequency,
                              bool recordonevent, uint32_t preeventtimerecordonevent,
                              uint32_t posteventtimerecordonevent, const std::vector<uint64_t>& files,
                              const std::string& option7, const std::string& option8, const std::string& option9,
                              const std::vector<std::string>& option10, const std::vector<std::string>& option11,
                              const std::vector<std::string>& option12, const std::vector<std::string>& option32,
                              const std::vector<std::string>& option28, uint32_t option13, uint64_t option14,
                              uint64_t option15, uint8_t option16, uint32_t option17, uint64_t option18,
                              uint64_t option19, uint8_t option20, uint64_t option21, uint32_t option22,
                              uint64_t option23, uint64_t option24, uint8_t option25,
                              const std::vector<std::string>& option26, uint8_t option27, uint8_t option33,
                              uint8_t option34) {
  builder_.Clear();
  // The local names again give the voffset: list88 is the 43rd field, 4 + 42 * 2 = 88. Keeping the
  // names true makes the long call below checkable by counting.
  const auto list88 = builder_.CreateVectorOfStrings(option32);
  const auto list80 = builder_.CreateVectorOfStrings(option28);
  const auto list76 = builder_.CreateVectorOfStrings(option26);
  const auto list42 = builder_.CreateVectorOfStrings(option12);
  const auto list40 = builder_.CreateVectorOfStrings(option11);
  const auto list38 = builder_.CreateVectorOfStrings(option10);
  const auto text36 = builder_.CreateString(option9);
  const auto text34 = builder_.CreateString(option8);
  const auto text32 = builder_.CreateString(option7);
  const auto filevector = builder_.CreateVector(files);
  const auto descriptionstring = builder_.CreateString(description);
  // option29 to option31 are passed near the end, between list80 and list88, though they are
  // parameters before description. option35, the first parameter, goes last.
  builder_.Finish(quarvex::CreateChangeTrack2Request(
      builder_, recordingtoken, id, option1, option2, option3, option4, option5, option6, descriptionstring,
      fixedfiles, digitalsigning, encrypt, flushfrequency, filevector, text32, text34, text36, list38, list40, list42,
      option13, option14, option15, option16, recordonevent, preeventtimerecordonevent, posteventtimerecordonevent,
      option17, option18, option19, option20, option21, option22, option23, option24, option25, list76, option27,
      list80, option29, option30, option31, list88, option33, option34, option35));
  AppendFrame(quarvex::Message{kinds::changetrack2::message}, builder_.GetBufferPointer(), builder_.GetSize());
}

}  // namespace quarvex::client
