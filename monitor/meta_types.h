#pragma once
// The parameter types of the live-log signals that travel through queued connections.

namespace monitor {

// Registers "quarvex::Severity" and "uint64_t" with Qt's meta-type system.
void RegisterMetaTypes();

}  // namespace monitor
