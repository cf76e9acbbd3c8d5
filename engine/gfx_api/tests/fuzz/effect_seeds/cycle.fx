#include "self.fxh"
float x;
