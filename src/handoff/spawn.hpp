#pragma once
// Starts the warm instance that later previews of this display are handed to.

#include "handoff/listener.hpp"

namespace brevora::handoff {

// Starts this program again as a detached warm instance (its own session, no terminal, standard streams on
// /dev/null, the environment of this process marked with instance_variable) and does not wait for it. The instance
// itself gives up at once when the display has one already. Failure to start it is silent: the next preview then
// starts cold and tries again.
void start_warm_instance();

// As start_warm_instance, handing the instance listener, claimed by this process: a preview started before the
// instance is ready waits on the socket for it instead of starting cold. The listener is handed over (its file
// stays when this process ends) once the instance has started.
void start_warm_instance(Listener& listener);

}  // namespace brevora::handoff
