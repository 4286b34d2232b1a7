#pragma once

#include "mfxform/platform/system/System.hpp"

#include <functional>

namespace bench {

struct Workload {
    std::string name;
    /// The model of a size.
    std::function<mf::core::System(std::size_t)> build;
    std::vector<std::size_t> sizes;
    /// The sizes that are run only on request, since they take minutes and gigabytes.
    std::vector<std::size_t> hugeSizes = {};
    unsigned indexReductionWord = 5;
};

std::vector<Workload> workloads();

} // namespace bench
