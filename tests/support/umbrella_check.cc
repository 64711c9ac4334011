// Compiled on its own, with warnings as errors: the umbrella header needs nothing else.
#include "tolvar/tolvar.h"
