#include "DesignCorrectionData.h"

// No generated table data is built in yet.
const double* getDesignCorrectionValues() noexcept { return nullptr; }
