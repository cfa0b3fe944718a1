// The operations of every pending-request table of the client, compiled once here.
#include "client/client.h"

namespace quarvex::client {

#define QUARVEX_INSTANTIATE_TABLE_ErrorOnly(RECORD) template class PendingRequests<RECORD, Client>;
#define QUARVEX_INSTANTIATE_TABLE_Payload(RECORD) template class PendingRequests<RECORD, Client>;
#define QUARVEX_INSTANTIATE_TABLE_Shared(RECORD)
#define QUARVEX_INSTANTIATE_TABLE(number, Request, request, RECORD, shape, reply, timeout) \
  QUARVEX_INSTANTIATE_TABLE_##shape(RECORD)
QUARVEX_REQUEST_KINDS(QUARVEX_INSTANTIATE_TABLE)

}  // namespace quarvex::client
