#pragma once
#include "platform/NumberText.h"
