// Request rows: the display and node authentications (Authenticate and the nonce are with the
// core rows).
#include <cstdint>
#include <limits>

#include "client/schema/displays_generated.h"
#include "client/schema/receivers_generated.h"
#include "tests/client/request_fields.h"

namespace quarvex::client::testing {
namespace {

// Pins the wire form of the display and node authentication requests. Each row joins a message
// number, a client call, a verifier, the field offsets expected in the FlatBuffers table and a
// check that reads values back. Offsets start at 4 and rise by 2, so 4 is the token and 6 the
// password. A token of 0 equals the default and is left out, giving {6}, while an empty password
// is still written as a string.
constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();

const RequestRow kAuthenticationRows[] = {
    {"AuthenticateDisplayZero", 102, QUARVEX_REQUEST_CALL(AuthenticateDisplay, 0, ""),
     VerifierOf<quarvex::AuthenticateDisplayRequest>(), {6},
     [](const uint8_t* body) {
       const auto* request = flatbuffers::GetRoot<quarvex::AuthenticateDisplayRequest>(body);
       EXPECT_EQ(request->token(), 0u);
       EXPECT_EQ(request->password()->str(), "");
     }},
    {"AuthenticateDisplay", 102, QUARVEX_REQUEST_CALL(AuthenticateDisplay, kMax, "s3cret"),
     VerifierOf<quarvex::AuthenticateDisplayRequest>(), {4, 6},
     [](const uint8_t* body) {
       const auto* request = flatbuffers::GetRoot<quarvex::AuthenticateDisplayRequest>(body);
       // All 64 bits are set, so a token narrowed to 32 bits on its way would no longer compare
       // equal.
       EXPECT_EQ(request->token(), kMax);
       EXPECT_EQ(request->password()->str(), "s3cret");
     }},
    {"AuthenticateNodeZero", 110, QUARVEX_REQUEST_CALL(AuthenticateNode, 0, ""),
     VerifierOf<quarvex::AuthenticateNodeRequest>(), {6},
     [](const uint8_t* body) {
       EXPECT_EQ(flatbuffers::GetRoot<quarvex::AuthenticateNodeRequest>(body)->password()->str(), "");
     }},
    {"AuthenticateNode", 110, QUARVEX_REQUEST_CALL(AuthenticateNode, 0x0102030405060708, "node key"),
     VerifierOf<quarvex::AuthenticateNodeRequest>(), {4, 6},
     [](const uint8_t* body) {
       const auto* request = flatbuffers::GetRoot<quarvex::AuthenticateNodeRequest>(body);
       // Eight different bytes: a swapped or lost one changes the value.
       EXPECT_EQ(request->token(), 0x0102030405060708u);
       EXPECT_EQ(request->password()->str(), "node key");
     }},
};

QUARVEX_REQUEST_ROWS(Authentication, kAuthenticationRows)

}  // namespace
}  // namespace quarvex::client::testing
