#include "engine_test.h"
