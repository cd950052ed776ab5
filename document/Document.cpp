#include "core/Status.h"
