#include "platform/Placeholder.h"
