// What a store or library operation gives back instead of throwing: what happened, and where the
// system refused, its reason.
#pragma once

#include <system_error>

namespace morvane {

template <typename Kind>
struct Outcome {
    Kind outcome;
    std::error_code error;  // the system's reason, where it refused
};

}  // namespace morvane
