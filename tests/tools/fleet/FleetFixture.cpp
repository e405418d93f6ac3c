/*
 * Defines the one PostgreSQL server that FleetOnPostgres shares across its suite.
 */
#include "FleetFixture.h"

namespace tresk {

std::unique_ptr<test::PostgresServer> FleetOnPostgres::server_;

}  // namespace tresk
