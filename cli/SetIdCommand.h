#pragma once

#include "cli/Cli.h"

namespace skn::cli {

// "set-id PACKAGE TEXT": sets the package ID, then saves.
Command SetIdCommand();

}  // namespace skn::cli
