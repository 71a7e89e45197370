#pragma once

#include <memory>
#include <vector>

#include "frontends/common/key_script.h"
#include "platform/pc.h"

namespace cardioid {

// The tty frontend, or null when it cannot run here. A script, when given,
// is typed as if by the user; then the keyboard is the user's.
std::unique_ptr<Frontend> MakeTtyFrontend(const std::vector<ScriptItem>& script);

}  // namespace cardioid
