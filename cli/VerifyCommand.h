#pragma once

#include "cli/Cli.h"

namespace skn::cli {

// "verify PACKAGE": unpacks every entry and reports each damaged one.
Command VerifyCommand();

}  // namespace skn::cli
