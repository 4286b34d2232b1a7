// Builds a half-wave rectifier component by component, as a front end would, sends it through both
// pipelines, and shows what happens to it. Then it does the same with an equation missing.

#include <mfxform/drivers/BasicXform.hpp>
#include <mfxform/drivers/ContinuousXform.hpp>
#include <mfxform/platform/expr/Algebra.hpp>
#include <mfxform/platform/host/Host.hpp>
#include <mfxform/platform/system/MFFlagStrings.hpp>

#include <iostream>
#include <map>

using namespace mf::core;

namespace {

// Gathers values and equations over several add() calls, until connect() closes the nodes and
// returns the System. Call connect() once and last: it adds the ground pin and the node equations
// to the same members, so a second call would repeat them.
class Circuit {
public:
    /// Gives a component's own equation, if it has one, from its voltage and current.
    using Law = std::function<std::optional<Expression>(Expression const& v, Expression const& i)>;

    // Creates five unknowns, v and two for each pin, but at most three equations; connect()
    // supplies one more for each pin. As the pin currents sum to zero, p.current can stand for the
    // current through the component.
    void add(std::string const& name, int plus, int minus, Law const& law)
    {
        open(name);
        Pin const p = pin("p");
        Pin const n = pin("n");
        Expression const v = variable("v");
        equation(v - (p.potential - n.potential));
        equation(p.current + n.current);
        if (auto const residual = law(v, p.current))
            equation(*residual);
        mObservables.insert(v.path(), Observable({}, v, "V", "V"));
        mNodes[plus].push_back(p);
        mNodes[minus].push_back(n);
    }

    /// Grounds node 0, and joins the pins at each node.
    System connect()
    {
        open("Ground");
        mNodes[0].push_back(pin("p"));
        equation(mNodes[0].back().potential);
        // Otherwise the node equations would carry the origin of Ground, which is still the
        // current one.
        open("");
        for (auto const& [node, pins] : mNodes) {
            Expressions currents;
            // The last pin is the reference for the others, so k pins give k - 1 equal potentials
            // and one sum of currents, k equations in all. The test compares addresses: if pin
            // were a copy, the last pin would also get an equation, with itself.
            for (Pin const& pin : pins) {
                if (&pin != &pins.back())
                    equation(pin.potential - pins.back().potential, {MFFlagStrings::kvlFlag()});
                currents.push_back(pin.current);
            }
            equation(sum_of(currents), {MFFlagStrings::nodalFlag()});
        }
        return System()
            .withValues(mValues)
            .withObservables(mObservables)
            .withEquations(mEquations)
            .withNotes(Notes(mNotes));
    }

private:
    struct Pin {
        Expression potential;
        Expression current;
    };

    /// What follows belongs to this component (without a name: to the whole), and diagnostics will say so.
    void open(std::string const& name)
    {
        // Read before the insertion makes the map grow, so the first note is 0 and each open()
        // gets a new number.
        auto const note = static_cast<NoteNumber>(mNotes.size());
        mNotes[note] = qvf::utf8_string_to_ustring(name.empty() ? "Rectifier" : "Rectifier/" + name);
        mBlock = ContainerPath(name);
        mOrigin = Origin(note, note);
    }

    Pin pin(std::string const& name)
    {
        return {variable(name + "_v", {MFFlagStrings::nodalFlag()}), variable(name + "_i")};
    }

    Expression variable(std::string const& name, Flags const& flags = {})
    {
        ValuePath const path(mBlock, ValueTail(name));
        mValues.insert(path, Continuous(Priority::Unresolved, 0.0, 1e-6, flags, mOrigin));
        return path;
    }

    // Needs an earlier open(), since it dereferences the origin set there.
    void equation(Expression const& residual, Flags const& flags = {})
    {
        mEquations.push_back(Equation{Tag(residual, *mOrigin), flags});
    }

    ValueMap mValues;
    ObservableMap mObservables;
    Vector<Equation> mEquations;
    Notes::NoteMap mNotes;
    std::map<int, std::vector<Pin>> mNodes;
    ContainerPath mBlock;
    OptionalOrigin mOrigin;
};

// With a load equation there are 22 unknowns and 22 equations: 12 from the four components, 1 from
// the ground and 9 from the pins at nodes 0 to 2.
System rectifier(Circuit::Law const& load)
{
    Circuit circuit;
    circuit.add("Source", 1, 0, [](auto const& v, auto const&) { return v - 5 * sin(314 * Time()); });
    // Conducts well in one direction only: a voltage of 2 gives a current of 2, but -5 gives just
    // -5e-6.
    circuit.add("Diode", 1, 2,
                [](auto const& v, auto const& i) { return i - Conditional(gt(v, 0), v, v / 1e6); });
    circuit.add("Capacitor", 2, 0, [](auto const& v, auto const& i) { return 1e-3 * Der(1, v) - i; });
    circuit.add("Load", 2, 0, load);
    return circuit.connect();
}

void print(char const* title, System const& system)
{
    std::cout << title << ", " << system.equations().size() << " equations:\n";
    for (Equation const& equation : system.equations())
        std::cout << "  0 = " << equation.expression() << '\n';
    for (auto const& [path, value] : system.values())
        if (value.definition())
            std::cout << "  " << name(value.id()) << ' ' << path << " = " << *value.definition() << '\n';
    for (Zc const& zc : system.zcs())
        std::cout << "  zero crossing of " << zc.expression() << '\n';
    for (auto const& [path, observable] : system.observables())
        std::cout << "  observable " << path << " = " << observable.expression() << '\n';
}

} // namespace

int main()
{
    System const model = rectifier([](auto const& v, auto const& i) { return v - 100 * i; });
    print("Before", model);

    std::cout << "\nSteps:\n";
    // Set before the pipelines run; the name is printed first, and then step() does the work.
    qvf::get_InstrumentManager().instrument([](auto const& name, auto const& step) {
        std::cout << "  " << name << '\n';
        step();
    });
    print("\nAfter", ContinuousXform{}(BasicXform{}(model)));

    std::cout << "\nWithout the equation of the load:\n";
    // A law that returns nullopt leaves 21 equations for 22 unknowns. Here the exception is the
    // expected outcome and ends in exit code 0; getting past the try block means that nothing was
    // reported, and gives 1.
    try {
        BasicXform{}(rectifier([](auto const&, auto const&) { return std::nullopt; }));
    } catch (qvf::MessageException const& diagnostic) {
        std::cout << diagnostic.what() << '\n';
        return 0;
    }
    return 1;
}
