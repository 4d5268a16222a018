// The program's standard defaults live in a temporary folder from its first test on.
#include "Support/PrivateConfigHome.hpp"
