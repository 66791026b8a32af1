#pragma once

#include "store/SqlConnection.h"

namespace velmora {

/// The schema version this program writes.
extern const int kSchemaVersion;

/// Brings the database's schema up to `version` (kSchemaVersion but for tests of a migration), one
/// migration after another in one transaction, so that several processes opening a new store at once
/// create it once; fails also when the store is newer than that.
Expected<void> migrateSchema(SqlConnection& connection, int version = kSchemaVersion);

} // namespace velmora
