// zev's exit statuses.
#ifndef VELTORIX_ZEV_EXIT_STATUS_H
#define VELTORIX_ZEV_EXIT_STATUS_H

namespace zev {

enum Exit : int {
    kExitOk = 0,         // found; accepted; done
    kExitNotFound = 1,   // not found; not accepted; cannot be sealed
    kExitUsage = 2,      // bad usage, or input that cannot be read or converted
    kExitNoTable = 3,    // the table asked for is not in the dictionary
};

}  // namespace zev

#endif
