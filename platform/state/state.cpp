#include "platform/state/state.h"
