// The catalogue on a PostgreSQL server.
#include "catBackend.h"

const CatBackend *catPostgresBackend(void) {
    return nullptr;
}
