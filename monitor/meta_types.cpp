/*
 * Registers two types under the exact spelling that Qt looks up for queued arguments.
 */
#include "monitor/meta_types.h"

#include <cstdint>

#include <QtCore/QMetaType>

#include "client/log_message.h"

namespace monitor {

void RegisterMetaTypes() {
  qRegisterMetaType<quarvex::Severity>("quarvex::Severity");
  qRegisterMetaType<uint64_t>("uint64_t");
}

}  // namespace monitor
