#include "RxCondition.h"
