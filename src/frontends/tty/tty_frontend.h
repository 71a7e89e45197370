#pragma once

#include "frontends/frontend_module.h"

namespace cardioid {

// The terminal frontend on standard input and output. When they are no
// terminal that can show the program, the frontend is empty and the reason
// given.
FrontendStart StartTtyFrontend(const FrontendSettings& settings);

}  // namespace cardioid
