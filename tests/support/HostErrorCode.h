#pragma once

#include "tavra/HostError.h"

#include <cstdint>

// The host error code a call raises; 0 when it raises none.
template <typename F>
std::uint32_t HostErrorCode(F&& f) {
    try {
        f();
    } catch (const tavra::HostError& e) {
        return e.code();
    }
    return 0;
}
