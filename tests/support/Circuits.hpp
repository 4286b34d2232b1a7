#pragma once

#include "support/Model.hpp"

#include <functional>
#include <map>

namespace support {

/// What a model is written for: the pipelines from their first step, which take a time derivative as
/// Der, as a front end writes it, or the transforms after the lowering of derivatives, which take Dot.
enum class Stage { Inbound, Lowered };

/// Builds an electrical network the way a front end does: component by component, with a potential
/// and a current for each pin, and with connection equations at the nodes.
///
/// A component "R1" has the variables R1.v, R1.pv, R1.nv, R1.i and R1.ni; i flows in at the positive
/// pin. Its v and i are observables under the same names. The capacitors and inductors write their
/// derivatives for `stage`.
class Circuit : public Model {
public:
    explicit Circuit(Stage stage = Stage::Lowered) : mStage(stage) {}

    using Node = std::size_t;
    static constexpr Node ground = 0;

    struct Branch {
        Expression v;
        Expression i;
    };

    /// The residual of a component's own equation, from its voltage and current.
    using Law = std::function<Expression(Expression const& v, Expression const& i)>;

    /// `state` gets the initial value, and a high priority.
    enum class State { None, Voltage, Current };

    Branch component(std::string const& name, Node p, Node n, Law const& law, State state = State::None,
                     double initial = 0);

    Branch resistor(std::string const& name, Node p, Node n, Expression const& ohms);
    Branch capacitor(std::string const& name, Node p, Node n, Expression const& farads,
                     double initialVolts = 0);
    Branch inductor(std::string const& name, Node p, Node n, Expression const& henries,
                    double initialAmperes = 0);
    Branch voltageSource(std::string const& name, Node p, Node n, Expression const& volts);

    /// Drives the current out of its positive pin.
    Branch currentSource(std::string const& name, Node p, Node n, Expression const& amperes);

    /// Conducts through `onOhms` while its voltage is positive, and through `offOhms` otherwise.
    Branch diode(std::string const& name, Node p, Node n, double onOhms = 1e-3, double offOhms = 1e6);

    /// Adds the ground and the connection equations; call it once, after the last component. At each
    /// node every pin's potential is equated to the first pin's, and one sum balances all currents.
    System connect();

private:
    Stage mStage;
    std::map<Node, std::vector<Branch>> mPins;
};

/// A source and a chain of RC sections, with about this many equations (ten for each section).
System rc_ladder(std::size_t equations, Expression const& source = 1.0, Stage stage = Stage::Lowered);

/// x' = -w_n, where w_0 = x and w_k = w_(k-1)/2 + x are n intermediates.
System intermediate_chain(std::size_t length, Stage stage = Stage::Lowered);

/// der(m_n) + x = 0, where m_k = (m_(k-1) + m_(k-2))/2 are n intermediates that start from x and an input.
System diamond_chain(std::size_t length);

/// Rooms that a thermostat heats between 18 and 22 degrees. Each has two events, an assertion, a delayed
/// and exempt sensor, a second derivative for the radiator, and a windowed integral for the meter.
System thermostats(std::size_t count);

} // namespace support
