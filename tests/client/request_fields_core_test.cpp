// Request rows: keep-alive, subscription, authentication and file removal.
#include "client/schema/files_generated.h"
#include "client/schema/server_settings_generated.h"
#include "client/schema/state_generated.h"
#include "tests/client/request_fields.h"

namespace quarvex::client::testing {
namespace {

// Pins the requests for keep-alive, subscription, authentication and file removal. KeepAlive and
// GetAuthenticationNonce take no arguments, so their rows have no verifier and no fields.
// RemoveFile with token 0 also lists no fields but does have a verifier: its body is a table whose
// only value was left out as a default. Authenticate writes its four texts even when empty, and
// its number adds slot 12 only when it is not 0.
const RequestRow kCoreRows[] = {
    {"KeepAlive", 27, QUARVEX_REQUEST_CALL(KeepAlive), nullptr, {}},
    {"Subscribe", 37, QUARVEX_REQUEST_CALL(Subscribe, utility::Version(1, 44, 0)),
     VerifierOf<quarvex::SubscribeRequest>(), {4},
     [](const uint8_t* body) {
       // The version is a table of its own inside the request, so the row's {4} covers only the
       // pointer to it.
       const quarvex::Version* version = flatbuffers::GetRoot<quarvex::SubscribeRequest>(body)->version();
       EXPECT_EQ(version->major(), 1u);
       EXPECT_EQ(version->minor(), 44u);
       EXPECT_EQ(version->build(), 0u);
     }},
    {"AuthenticateEmpty", 8, QUARVEX_REQUEST_CALL(Authenticate, "", "", "", "", 0),
     VerifierOf<quarvex::AuthenticateRequest>(), {4, 6, 8, 10}},
    {"Authenticate", 8, QUARVEX_REQUEST_CALL(Authenticate, "a", "b", "c", "d", 7),
     VerifierOf<quarvex::AuthenticateRequest>(), {4, 6, 8, 10, 12}},
    {"GetAuthenticationNonce", 22, QUARVEX_REQUEST_CALL(GetAuthenticationNonce), nullptr, {}},
    {"RemoveFileZero", 29, QUARVEX_REQUEST_CALL(RemoveFile, 0), VerifierOf<quarvex::RemoveFileRequest>(), {}},
    {"RemoveFile", 29, QUARVEX_REQUEST_CALL(RemoveFile, 5), VerifierOf<quarvex::RemoveFileRequest>(), {4},
     [](const uint8_t* body) { EXPECT_EQ(flatbuffers::GetRoot<quarvex::RemoveFileRequest>(body)->token(), 5u); }},
};

QUARVEX_REQUEST_ROWS(Core, kCoreRows)

}  // namespace
}  // namespace quarvex::client::testing
