// The PostgreSQL fleet in a build without libpq (Windows): refused by name. The fleet of
// several service instances is the Linux service's; here the store's SQLite file is it.
#include "store/FleetDatabase.h"
#include "store/StoreError.h"

namespace tresk::store {

std::unique_ptr<TFleetDatabase> OpenPgFleetDatabase(const std::string& url) {
    throw EStoreError("This build of treskctl cannot reach a PostgreSQL database (" +
                      HidePassword(url) +
                      "): use the store's own fleet database (no --database), or treskctl on "
                      "the Linux server");
}

}  // namespace tresk::store
