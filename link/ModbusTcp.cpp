#include "ModbusTcp.h"
