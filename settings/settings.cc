// Placeholder until the settings keys are read.
#include "run/jikaen.h"

void Jikaen::ReadSettings() {}
