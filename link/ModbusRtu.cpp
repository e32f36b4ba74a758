#include "ModbusRtu.h"
