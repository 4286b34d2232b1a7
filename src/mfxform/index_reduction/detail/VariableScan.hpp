#pragma once

#include "mfxform/index_reduction/PathAndOrder.hpp"
#include "mfxform/platform/expr/Memo.hpp"

#include <functional>

namespace mf::core::index_reduction {

struct Occurrence {
    PathAndOrder variable;
    /// Counts saturate at two: sixty levels of e + e would overflow any integer.
    bool isRepeated = false;
};

/// Each variable once, in the order of first appearance.
using Occurrences = std::vector<Occurrence>;

/// Lists the variables of expressions, by a rule that says what each node contributes. Keep one for
/// a whole system: the rule sees each large shared node and each definition once.
///
/// What is remembered of a node is a short list of variables and of earlier lists. Whole sets would
/// make a long sum, or a chain of definitions that each add a variable, quadratic.
class VariableScan {
public:
    using Rule = std::function<void(Expression const& e, VariableScan& scan)>;

    /// The rule is not shown subtrees without any node of the `relevant` kinds.
    VariableScan(KindSet relevant, Rule rule) : mRelevant(relevant), mRule(std::move(rule)) {}

    /// A rule may call this too, to weigh the branches of a conditional; it contributes nothing.
    Occurrences operator()(Expression const& e);

    // What a rule can contribute

    void add(Occurrence const& occurrence);
    void visit(Expression const& e);
    void operands(Expression const& e);

    /// The variables of the expression that a path stands for, which is asked for only once.
    void definition(ValuePath const& path, FunctionRef<Expression()> expression);

    /// The variables that both branches have, in the order of the branch that has fewer.
    void commonToBranches(Expression const& thenValue, Expression const& elseValue);

private:
    using ListId = std::size_t;

    struct Item {
        std::variant<PathAndOrder, ListId> what;
        bool isRepeated;
    };

    /// A range of `mStored`.
    struct Range {
        std::size_t begin;
        std::size_t end;
    };

    /// Too long to be copied into other lists.
    struct List {
        Range items;
        /// The last query that has gone through it, and whether that has counted it as repeated.
        std::size_t query = 0;
        bool isRepeated = false;
    };

    class Tally;

    Range record(FunctionRef<void()> contribute);
    void append(Range items);
    void flatten(Item const& item, bool isRepeated, Tally& tally);

    KindSet mRelevant;
    Rule mRule;
    std::vector<Item> mOpen; // the contributions to all records in progress, the innermost last
    std::vector<Item> mStored;
    std::vector<List> mLists;
    std::size_t mQuery = 0;
    NodeMemo<Range> mNodes;
    DefinitionMemo<Range> mDefinitions;
};

} // namespace mf::core::index_reduction
