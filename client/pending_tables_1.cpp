// The typed operations of the first quarter of the client's pending tables (pending_tables.h);
// every other unit only declares them.
#include "client/pending_tables.h"
#include "client/pending_requests_typed.h"
#include "client/response_records.h"

namespace quarvex::client {

#define QUARVEX_PROVIDE_TABLE(request) \
  template TableOperations<kinds::request::Response, Client> ProvideTable<kinds::request, Client>();
QUARVEX_PENDING_TABLES_1(QUARVEX_PROVIDE_TABLE)

}  // namespace quarvex::client
