#include "mfxform/platform/expr/Output.hpp"

#include "mfxform/platform/expr/Nodes.hpp"
#include "mfxform/platform/foundation/ScopedValue.hpp"
#include "mfxform/platform/foundation/StackGuard.hpp"

#include <cmath>
#include <sstream>

namespace mf::core {
namespace {

/// How tightly a node holds together, loosest first.
enum class Binding { Choice, Or, And, Comparison, Sum, Product, Prefix, Power, Atom };

Binding tighter(Binding binding)
{
    return static_cast<Binding>(static_cast<int>(binding) + 1);
}

Binding binding_of(op::Id id)
{
    switch (id) {
    case op::Id::Or: return Binding::Or;
    case op::Id::And: return Binding::And;
    case op::Id::Plus:
    case op::Id::Minus: return Binding::Sum;
    case op::Id::Times:
    case op::Id::Divide:
    case op::Id::MatrixProduct: return Binding::Product;
    case op::Id::UnaryPlus:
    case op::Id::Negate:
    case op::Id::Not: return Binding::Prefix;
    case op::Id::Power: return Binding::Power;
    default: return op::is_comparison(id) ? Binding::Comparison : Binding::Atom;
    }
}

Binding binding_of(Expression const& e)
{
    if (e.is(Kind::Op))
        return binding_of(e.get<Op>().op());
    if (Constant const* constant = e.asConstant();
        constant && !constant->isArray() && std::signbit(constant->real()))
        return Binding::Prefix;
    return e.is(Kind::Conditional) ? Binding::Choice : Binding::Atom;
}

std::string_view tag_name(TagKind kind)
{
    constexpr std::string_view names[] = {
        "no_event",           "", "", "require_variability", "event_predicate", "frequency_time_interface",
        "no_implicit_asserts"};
    return names[static_cast<std::size_t>(kind)];
}

class Printer {
public:
    Printer(std::ostream& out, std::size_t maxDepth) : mOut(out), mDepthLeft(maxDepth) {}

    void print(Expression const& tagged, Binding least = Binding::Choice)
    {
        Expression const* e = &tagged;
        while (e->is(only(TagKind::Origin, TagKind::OriginStack)))
            e = &e->operand(0);
        if (mDepthLeft == 0 && !e->operands().empty()) {
            mOut << "...";
            return;
        }

        qvf::ScopedValue const deeper(mDepthLeft, mDepthLeft - 1);
        bool const parenthesised = binding_of(*e) < least;
        mOut << (parenthesised ? "(" : "");
        qvf::with_stack_room([&] { node(*e); });
        mOut << (parenthesised ? ")" : "");
    }

private:
    void node(Expression const& e)
    {
        auto const operands = e.operands();
        switch (e.id()) {
        case Kind::Constant: mOut << e.constant(); return;
        case Kind::Colon:
            return call("colon", {}, e.get<Colon>().first(), e.get<Colon>().step(), e.get<Colon>().count());
        case Kind::Eye: return call("eye", {}, e.get<Eye>().size());
        case Kind::UniformArray:
            return call("uniform", {}, e.get<UniformArray>().value(), e.get<UniformArray>().size());
        case Kind::Op: return operation(e.get<Op>());
        case Kind::Accum: return call(name(e.get<Accum>().reduction()), operands);
        case Kind::Extrema:
            return call(e.get<Extrema>().extreme() == extrema::Id::Max ? "argmax" : "argmin", operands);
        case Kind::Conditional: return choice(e.get<Conditional>());
        case Kind::ArrayConditional: return call("where", operands);
        case Kind::BlockIndex: return call("take", operands);
        case Kind::ArrayIndex: return call("slice", operands);
        case Kind::ScalarIndex:
            print(e.operand(0), Binding::Atom);
            return list("[", operands.subspan(1), ", ", "]");
        case Kind::Extract: return call("extract", operands, e.get<Extract>().position());
        case Kind::Concatenate: return concatenation(e.get<Concatenate>());
        case Kind::Join: return list("{", operands, ", ", "}");
        case Kind::FunctionCall: function(e.get<FunctionCall>().function()); return call("", operands);
        case Kind::Reshape: return call("reshape", operands, e.get<Reshape>().size());
        case Kind::Repmat: return call("repmat", operands, e.get<Repmat>().size());
        case Kind::Conversion: return call(name(e.get<Conversion>().target()), operands);
        case Kind::ToArray: return call("array", operands);
        case Kind::Assertion: return call("assertion", operands);
        case Kind::ExternalCall: return call(e.get<ExternalCall>().name().str(), operands);
        case Kind::Tag: return call(tag_name(e.get<Tag>().data().id()), operands);
        case Kind::Der: return derivative("der", e.operand(0), e.get<Der>().level());
        case Kind::Integ: return call("integ", operands);
        case Kind::Delay: return call("delay", operands);
        case Kind::TransferFunction:
            return call("transfer_function", {e.get<TransferFunction>().id(), e.operand(0)});
        case Kind::Edge: return call("edge", operands);
        case Kind::Last: return call("last", operands);
        case Kind::InitialEvent: mOut << "initial_event"; return;
        case Kind::Update:
            mOut << "update";
            function(e.get<Update>().func());
            return call("", operands);
        case Kind::Sample: return call("sample", {e.get<Sample>().period(), e.get<Sample>().offset()});
        case Kind::Reference: mOut << e.path(); return;
        case Kind::SubsystemReference: mOut << e.subsystemPath(); return;
        case Kind::StartTime: mOut << "start_time"; return;
        case Kind::Time: mOut << "time"; return;
        case Kind::Dot: return derivative("dot", Expression(e.get<Dot>().id()), e.get<Dot>().level());
        }
    }

    void operation(Op const& e)
    {
        Binding const binding = binding_of(e.op());
        std::string_view const symbol = name(e.op());
        if (binding == Binding::Atom)
            return call(symbol, e.operands());
        if (binding == Binding::Prefix) {
            mOut << symbol;
            return print(e.operand(0), Binding::Power);
        }

        bool const groupsLeft = binding != Binding::Comparison && binding != Binding::Power;
        std::string_view const space = binding < Binding::Product ? " " : "";
        print(e.operand(0), groupsLeft ? binding : tighter(binding));
        for (Expression const& operand : e.operands().subspan(1)) {
            mOut << space << symbol << space;
            print(operand, tighter(binding));
        }
    }

    void choice(Conditional const& e)
    {
        print(e.condition(), Binding::Or);
        mOut << " ? ";
        print(e.thenValue(), Binding::Or);
        mOut << " : ";
        print(e.elseValue());
    }

    void concatenation(Concatenate const& e)
    {
        if (e.dimension() > Concatenate::horizontally)
            return call("concatenate", e.operands(), e.dimension());
        list("[", e.operands(), e.dimension() == Concatenate::vertically ? "; " : ", ", "]");
    }

    void derivative(std::string_view keyword, Expression const& of, std::size_t level)
    {
        level == 1 ? call(keyword, {of}) : call(keyword, {of}, level);
    }

    void function(Function const& f)
    {
        list("((", Expressions(f.ids().begin(), f.ids().end()), ", ", ") -> ");
        print(f.value());
        mOut << ')';
    }

    template <class... Details>
    void call(std::string_view callee, ExpressionList arguments, Details const&... details)
    {
        mOut << callee;
        list("(", arguments, ", ", "");
        [[maybe_unused]] char const* separator = arguments.empty() ? "" : ", ";
        ((mOut << std::exchange(separator, ", ") << details), ...);
        mOut << ')';
    }

    void list(char const* open, ExpressionList elements, char const* separator, char const* close)
    {
        mOut << open;
        for (Expression const& element : elements) {
            mOut << (&element == elements.data() ? "" : separator);
            print(element);
        }
        mOut << close;
    }

    std::ostream& mOut;
    std::size_t mDepthLeft;
};

} // namespace

void output(std::ostream& out, Expression const& e, std::size_t maxDepth)
{
    out << to_string(e, maxDepth);
}

std::string to_string(Expression const& e, std::size_t maxDepth)
{
    std::ostringstream text;
    text.imbue(std::locale::classic());
    Printer(text, maxDepth).print(e);
    return std::move(text).str();
}

std::ostream& operator<<(std::ostream& out, Expression const& e)
{
    output(out, e);
    return out;
}

} // namespace mf::core
