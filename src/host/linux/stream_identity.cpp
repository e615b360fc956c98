/*
 * Fills in three environment variables through setenv, whose zero overwrite argument keeps an
 * existing value, even an empty one.
 */
#include "host/linux/stream_identity.h"

#include <stdlib.h>

namespace host {

void announce_stream_identity() {
    setenv(PipewirePropsEnv, SonikeysPipewireProps, 0);
    setenv(PulsePropEnv, SonikeysPulseProp, 0);
    setenv(PulsePropOverrideEnv, SonikeysPulsePropOverride, 0);
}

} // namespace host
