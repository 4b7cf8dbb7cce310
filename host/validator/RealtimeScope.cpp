// The probe's per-thread slot; the interposed functions fill it.
#include "host/validator/RealtimeProbe.h"

namespace ondulis::validator::rt::detail {
constinit thread_local Counts* tCounts = nullptr;
}  // namespace ondulis::validator::rt::detail
