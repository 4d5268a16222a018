// The process waits for the detached threads of sessions and media queues, and for
// operations still running (a capture's warm-up), before it exits.
#include "Support/OperationsAtExit.hpp"
#include "Support/OwnThreadsAtExit.hpp"
