// The process lets operations still running after the last test return before it exits.
#include "Support/OperationsAtExit.hpp"
