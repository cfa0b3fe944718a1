// Request rows: the event-action requests.
#include "client/schema/event_actions_generated.h"
#include "tests/client/request_fields.h"

namespace quarvex::client::testing {
namespace {

using Fields = std::vector<uint16_t>;
using Inputs = std::vector<quarvex::EVENTACTIONINPUT>;
using Outputs = std::vector<quarvex::EVENTACTIONOUTPUT>;

// Builds an input with one entry in each of the two lists that ExpectActionLists reads back: list1
// arrives as recordings, list2 as recordingtracks. The numbers and the parameter texts it compares
// differ, so a value that lands in the wrong field fails a comparison.
quarvex::EVENTACTIONINPUT TrackInput() {
  quarvex::EVENTACTIONINPUT input;
  input.type = quarvex::EventActionInputType{1};
  input.text = "motion";
  input.list1 = {quarvex::EVENTACTIONINPUTENTRY3{21, "r"}};
  // The record's order is not the order in which the check reads the table: 7 comes back as
  // nodetoken, 3 as recordingtrackid and "a" as parameters.
  input.list2 = {quarvex::EVENTACTIONINPUTENTRY1{7, 3, "a"}};
  return input;
}

// The element types do not tell tokens1 from tokens2, so their contents must differ: {1, 2} is
// expected under usertokens, {3} under recordingtokens, and values {4} under recordingtrackids.
quarvex::EVENTACTIONOUTPUT MailOutput() {
  quarvex::EVENTACTIONOUTPUT output;
  output.type = 4;
  output.tokens1 = {1, 2};
  output.tokens2 = {3};
  output.values = {4};
  output.list3 = {quarvex::EVENTACTIONOUTPUTENTRY3{9, "to"}};
  return output;
}

// The inputs and outputs as the writer of event actions lays them out; the rows only show
// where they land and that their order is kept.
void ExpectActionLists(const flatbuffers::Vector<flatbuffers::Offset<quarvex::EventActionInput>>* inputs,
                       const flatbuffers::Vector<flatbuffers::Offset<quarvex::EventActionOutput>>* outputs) {
  // Both rows send a filled element followed by an empty one. The size is asserted because Get(0)
  // and Get(1) below need two elements; a failure leaves this helper only, and the calling lambda
  // goes on.
  ASSERT_EQ(inputs->size(), 2u);
  const quarvex::EventActionInput* input = inputs->Get(0);
  EXPECT_EQ(input->type(), 1);
  EXPECT_EQ(input->parameters()->str(), "motion");
  const quarvex::EventActionInputRecordingTrack* track = input->recordingtracks()->Get(0);
  // The parentheses around the braced list keep the preprocessor from splitting it at its commas
  // into further macro arguments.
  EXPECT_EQ(PresentFields(track), (Fields{4, 6, 8}));
  EXPECT_EQ(track->recordingtrackid(), 3u);
  EXPECT_EQ(track->parameters()->str(), "a");
  EXPECT_EQ(track->nodetoken(), 7u);
  EXPECT_EQ(input->recordings()->Get(0)->recordingtoken(), 21u);
  // The value-initialised second element still carries its strings and lists, while voffset 4 is
  // missing because a scalar equal to its default is not written.
  EXPECT_EQ(PresentFields(inputs->Get(1)), (Fields{6, 8, 10, 12, 14, 16, 18})) << "an empty input";

  ASSERT_EQ(outputs->size(), 2u);
  const quarvex::EventActionOutput* output = outputs->Get(0);
  EXPECT_EQ(output->type(), 4u);
  EXPECT_EQ(Values(output->usertokens()), (std::vector<uint64_t>{1, 2}));
  EXPECT_EQ(Values(output->recordingtrackids()), (std::vector<uint32_t>{4}));
  EXPECT_EQ(Values(output->recordingtokens()), (std::vector<uint64_t>{3}));
  EXPECT_EQ(output->smtpservers()->Get(0)->smtpservertoken(), 9u);
  EXPECT_EQ(PresentFields(outputs->Get(1)), (Fields{6, 8, 10, 12, 14, 16, 18})) << "an empty output";
}

// A field's voffset is 4 + 2 * its index in the table, so a list ending in 10 reaches the fourth
// field. In the add request, 10 is `enabled`. The change request puts the token at 4 and moves the
// rest up by one field: with token 0 and enabled false, {6, 8, 10} remains.
const RequestRow kEventActionRows[] = {
    {"AddEventActionEmpty", 87, QUARVEX_REQUEST_CALL(AddEventAction, "", Inputs{}, Outputs{}, false),
     VerifierOf<quarvex::AddEventActionRequest>(), {4, 6, 8},
     [](const uint8_t* body) {
       // A vector that was left out would be read as a null pointer. Both lists are at 6 and 8
       // even when empty, so size() has an object to work on.
       const auto* request = flatbuffers::GetRoot<quarvex::AddEventActionRequest>(body);
       EXPECT_EQ(request->eventactioninputs()->size(), 0u);
       EXPECT_EQ(request->eventactionoutputs()->size(), 0u);
     }},
    // The request tables default `enabled` to false: enabled is written as 1.
    {"AddEventAction", 87,
     QUARVEX_REQUEST_CALL(AddEventAction, "rule", (Inputs{TrackInput(), {}}), (Outputs{MailOutput(), {}}), true),
     VerifierOf<quarvex::AddEventActionRequest>(), {4, 6, 8, 10},
     [](const uint8_t* body) {
       const auto* request = flatbuffers::GetRoot<quarvex::AddEventActionRequest>(body);
       EXPECT_EQ(request->name()->str(), "rule");
       EXPECT_TRUE(request->enabled());
       ExpectActionLists(request->eventactioninputs(), request->eventactionoutputs());
     }},
    {"ChangeEventActionEmpty", 88, QUARVEX_REQUEST_CALL(ChangeEventAction, 0, "", Inputs{}, Outputs{}, false),
     VerifierOf<quarvex::ChangeEventActionRequest>(), {6, 8, 10}},
    {"ChangeEventAction", 88,
     QUARVEX_REQUEST_CALL(ChangeEventAction, 5, "rule", (Inputs{TrackInput(), {}}), (Outputs{MailOutput(), {}}), true),
     VerifierOf<quarvex::ChangeEventActionRequest>(), {4, 6, 8, 10, 12},
     [](const uint8_t* body) {
       const auto* request = flatbuffers::GetRoot<quarvex::ChangeEventActionRequest>(body);
       EXPECT_EQ(request->token(), 5u);
       EXPECT_EQ(request->name()->str(), "rule");
       EXPECT_TRUE(request->enabled());
       ExpectActionLists(request->eventactioninputs(), request->eventactionoutputs());
     }},
};

QUARVEX_REQUEST_ROWS(EventAction, kEventActionRows)

}  // namespace
}  // namespace quarvex::client::testing
