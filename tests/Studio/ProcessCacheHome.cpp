// The program's caches live in a temporary folder from its first test on.
#include "Support/ProcessCacheHome.hpp"
