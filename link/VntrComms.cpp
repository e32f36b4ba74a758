#include "VntrComms.h"
