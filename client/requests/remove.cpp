// Remove requests.
#include "client/client.h"
#include "client/schema/files_generated.h"

namespace quarvex::client {

QUARVEX_DEFINE_REQUEST_OPERATIONS(QUARVEX_REQUESTS_REMOVE)

void Client::SendRemoveFile(uint64_t token) {
  builder_.Clear();
  builder_.Finish(quarvex::CreateRemoveFileRequest(builder_, token));
  AppendFrame(quarvex::Message{kinds::removefile::message}, builder_.GetBufferPointer(), builder_.GetSize());
}

}  // namespace quarvex::client
