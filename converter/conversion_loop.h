// The conversion loop: reads the input packet by packet and routes each one.
#pragma once

namespace pk {

// Returns 0 after the end of the input; failures end the process.
int pk_cvt();

}  // namespace pk
