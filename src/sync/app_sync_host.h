#pragma once

#include "sync/sync_host.h"

namespace tavix {
class App;
}

namespace tavix::sync {

// Sends `sync-progress` through the application's event sink and starts the upload of a
// successful run on its runtime, with its account state and the built-in web service.
SyncHost app_sync_host(App& app);

}  // namespace tavix::sync
