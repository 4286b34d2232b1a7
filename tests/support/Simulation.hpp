#pragma once

#include "mfxform/platform/system/System.hpp"

#include <functional>
#include <map>

namespace support {

using namespace mf::core;

/// What a system leaves to whoever simulates it, by the names of its values.
struct Scenario {
    std::map<std::string, Constant> parameters;
    std::map<std::string, std::function<double(double)>> inputs;
    Provider provider;
};

/// Integrates a flat system of index 1 from time 0, with SUNDIALS IDA.
///
/// Differential variables start at their initial values, and the others are solved for; initial equations
/// must then hold. Modes are held between zero crossings, and updated at each. Discrete variables keep their
/// initial values. A system that is not square or cannot be solved throws std::runtime_error.
class Simulation {
public:
    explicit Simulation(System const& system, Scenario scenario = {});
    ~Simulation();

    Simulation& advanceTo(double time);

    /// The value now of any expression of the system, or of an observable by its name.
    Constant value(Expression const& e) const;
    double observe(std::string_view name, std::size_t element = 0) const;

    /// The times at which a mode has changed so far.
    std::vector<double> const& switchings() const;

private:
    class Solver;

    std::unique_ptr<Solver> mSolver;
};

} // namespace support
