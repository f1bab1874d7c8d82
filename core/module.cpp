/*
 * Gives the shared module handle its single definition, null until assigned.
 */
#include "core/module.h"

void* moduleInstance = nullptr;
