// The process waits for the detached threads of sessions and media queues before it exits.
#include "Support/OwnThreadsAtExit.hpp"
