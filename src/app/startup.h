// The start-up and shutdown sequence: from the first log record of a run to
// the exit status.
#pragma once

namespace murvela {

int run_application(int argc, char** argv);

} // namespace murvela
