// Event-action requests: the inputs and outputs are written as PackEventActions writes them.
#include "client/client.h"
#include "client/nested_writers.h"
#include "client/schema/event_actions_generated.h"

namespace quarvex::client {

// Turns event actions into add and change requests, each a FlatBuffers table handed to AppendFrame
// under its own message kind. Both methods use the shared builder_ in the same order: clear it,
// pack the inputs and outputs, make vectors of the packed results, write the name, then finish
// with the request table. An offset made in one call means nothing after the next Clear.
QUARVEX_DEFINE_REQUEST_OPERATIONS(QUARVEX_REQUESTS_EVENT_ACTION)

void Client::SendAddEventAction(const std::string& name, const std::vector<quarvex::EVENTACTIONINPUT>& eventactioninputs,
                                const std::vector<quarvex::EVENTACTIONOUTPUT>& eventactionoutputs, bool enabled) {
  builder_.Clear();
  // The packed entries must be complete in builder_ before a vector can refer to them, so both
  // lists are packed before either vector is made.
  const auto inputs = quarvex::PackEventActionInputs(eventactioninputs, builder_);
  const auto outputs = quarvex::PackEventActionOutputs(eventactionoutputs, builder_);
  const auto outputvector = builder_.CreateVector(outputs);
  const auto inputvector = builder_.CreateVector(inputs);
  const auto namestring = builder_.CreateString(name);
  builder_.Finish(quarvex::CreateAddEventActionRequest(builder_, namestring, inputvector, outputvector, enabled));
  AppendFrame(quarvex::Message{kinds::addeventaction::message}, builder_.GetBufferPointer(), builder_.GetSize());
}

// Same steps as the add request, with the token as an extra scalar that needs no step of its own
// before the table.
void Client::SendChangeEventAction(uint64_t token, const std::string& name,
                                   const std::vector<quarvex::EVENTACTIONINPUT>& eventactioninputs,
                                   const std::vector<quarvex::EVENTACTIONOUTPUT>& eventactionoutputs, bool enabled) {
  builder_.Clear();
  const auto inputs = quarvex::PackEventActionInputs(eventactioninputs, builder_);
  const auto outputs = quarvex::PackEventActionOutputs(eventactionoutputs, builder_);
  const auto outputvector = builder_.CreateVector(outputs);
  const auto inputvector = builder_.CreateVector(inputs);
  const auto namestring = builder_.CreateString(name);
  builder_.Finish(
      quarvex::CreateChangeEventActionRequest(builder_, token, namestring, inputvector, outputvector, enabled));
  // Pointer and size may be read only after Finish, and they refer to memory that builder_ owns.
  AppendFrame(quarvex::Message{kinds::changeeventaction::message}, builder_.GetBufferPointer(), builder_.GetSize());
}

}  // namespace quarvex::client
