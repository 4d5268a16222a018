// A display the program was started with gives way to the private server before the first test.
#include "Support/PrivateDisplay.hpp"
