#pragma once

#include "mfxform/platform/math/ArrayPool.hpp"
#include "mfxform/platform/math/LinkedMatrix.hpp"
#include "mfxform/platform/math/SparseMatrix.hpp"
#include "mfxform/platform/math/WideHeap.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace mf::core::elimination {

/// A linear model during elimination, transposed: a row for each variable, a column for each equation.
struct Tableau {
    math::core::LinkedMatrix<double> coefficients;
    /// One flag per continuous element. The variables after those are all excluded.
    math::core::Flags excludedVariables;
    math::core::Flags excludedEquations;
    /// The continuous elements that occur in a nonlinear algebraic equation.
    math::core::Flags nonlinearVariables;

    bool allowsVariable(int i) const { return i < std::ssize(excludedVariables) && !excludedVariables[i]; }
    bool allowsEquation(int j) const { return !excludedEquations[j]; }
};

struct Pivot {
    int variable;
    int equation;

    bool operator==(Pivot const&) const = default;
};

/// Keeps the best pivot of a changing tableau at hand.
///
/// A score is (entries in the row - 1) * (entries in the column - 1), so one new entry changes the scores of
/// two whole lines, and networks have lines as long as the model. Each candidate is therefore held by the
/// longer of its two lines, ordered by the length of the other. When a line's length changes, the order of
/// the candidates that it holds does not: only the few that longer lines hold are filed again. Each line
/// offers its best candidate, and the best offer is the pivot.
///
/// Nothing is removed from a heap; outdated items are passed over when they come to the top.
class PivotQueue {
public:
    enum class Phase { Strict, Extended };

    /// The tableau must outlive the queue, and its exclusions must not change.
    PivotQueue(Tableau const& tableau, Phase phase);

    /// Call before an entry is erased, its value changes or its variable turns nonlinear.
    void withdraw(int entry);
    /// Call after such a change, and for a new entry.
    void submit(int entry);

    std::optional<Pivot> findPivot();

private:
    /// Identifies one filing of an entry.
    using Ticket = std::uint64_t;
    static constexpr Ticket noCandidate = 0;
    static constexpr Ticket unfiled = 1;

    struct Filing {
        int entry;
        Ticket ticket;
    };

    /// In this heap order and the next, the better one is the greater.
    struct Candidate {
        double preference;
        int crossingSize;
        int crossingIndex;
        Filing filing;

        bool operator<(Candidate const& other) const;
    };

    struct Offer {
        double weight;
        std::int64_t score;
        Pivot pivot;

        bool operator<(Offer const& other) const;
        bool operator==(Offer const&) const = default;
    };

    /// One cache line. The arrays of all lines share two pools, since a vector for each would scatter them.
    struct alignas(64) Line {
        math::core::ArrayPool<Candidate>::Array held; // a heap
        math::core::ArrayPool<Filing>::Array heldByOthers;
        bool owesOffer = false;
        std::optional<Offer> offer;
    };
    static_assert(sizeof(Line) == 64);

    bool isAdmissible(double coefficient) const;
    bool isClean(int entry) const;
    bool isRuledOut(int entry) const;
    bool isCurrent(Filing const& filing) const { return mTickets[filing.entry] == filing.ticket; }

    /// Numbers the rows first, then the columns.
    Line& line(int number);
    void noteChange(int entry);
    /// Asks the cache for what filing an entry reads. It changes nothing but speed.
    void prefetchLines(int entry) const;
    void requestOffer(Line& line);
    void file(int entry);
    void hold(Line& line, int lineSize, Candidate const& candidate);
    void renewOffer(Line& line);
    void catchUp();
    void releaseChangedLines();
    void unfileWhatTheyHeld();
    void fileAgain();
    void renewOwedOffers();

    Tableau const& mTableau;
    Phase mPhase;
    std::vector<Line> mRows;
    std::vector<Line> mColumns;
    /// By column: its candidates whose variables are not nonlinear. They rule out the others. Kept apart from
    /// the lines, like the marks of changed lines, since a change reaches many lines that are not at hand.
    std::vector<int> mCleanCounts;
    math::core::ArrayPool<Candidate> mHeld;
    math::core::ArrayPool<Filing> mHeldByOthers;
    std::vector<Ticket> mTickets; // by entry
    Ticket mLastTicket = unfiled;
    math::core::WideHeap<Offer> mOffers;

    // Since the last search
    std::vector<int> mUnfiled;
    math::core::Flags mHasChanged;      // by line number
    std::vector<int> mChanged;          // line numbers
    std::vector<Filing> mHeldByChanged; // what the changed lines held for others
    std::vector<Line*> mOwingOffers;
};

} // namespace mf::core::elimination
