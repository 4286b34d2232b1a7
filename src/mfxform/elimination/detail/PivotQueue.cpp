#include "mfxform/elimination/detail/PivotQueue.hpp"

#include "mfxform/platform/system/ReadAhead.hpp"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

namespace mf::core::elimination {
namespace {

/// A pool holds less than four times what its arrays reach, and they reach about one item for each entry
/// of the tableau. Room for that spares copying the pools as they grow; one that needs more grows as before.
constexpr std::size_t poolRoomPerEntry = 4;

} // namespace

bool PivotQueue::Candidate::operator<(Candidate const& other) const
{
    return std::tie(preference, other.crossingSize, other.crossingIndex) <
           std::tie(other.preference, crossingSize, crossingIndex);
}

bool PivotQueue::Offer::operator<(Offer const& other) const
{
    return std::tie(weight, other.score, other.pivot.equation, other.pivot.variable) <
           std::tie(other.weight, score, pivot.equation, pivot.variable);
}

PivotQueue::PivotQueue(Tableau const& tableau, Phase phase)
    : mTableau(tableau),
      mPhase(phase),
      mRows(tableau.excludedVariables.size()),
      mColumns(tableau.excludedEquations.size()),
      mCleanCounts(mColumns.size()),
      mHasChanged(mRows.size() + mColumns.size())
{
    std::size_t const expected = poolRoomPerEntry * tableau.coefficients.size();
    mHeld.reserve(expected);
    mHeldByOthers.reserve(expected);
    for (int j = 0; j < std::ssize(mColumns); ++j)
        for (int const entry : tableau.coefficients.column(j))
            submit(entry);
}

bool PivotQueue::isAdmissible(double coefficient) const
{
    return std::abs(coefficient) > 0.0 &&
           (mPhase == Phase::Extended || coefficient == std::floor(coefficient));
}

bool PivotQueue::isClean(int entry) const
{
    return mPhase == Phase::Extended || !mTableau.nonlinearVariables[mTableau.coefficients[entry].row];
}

bool PivotQueue::isRuledOut(int entry) const
{
    return !isClean(entry) && mCleanCounts[mTableau.coefficients[entry].column] > 0;
}

void PivotQueue::withdraw(int entry)
{
    noteChange(entry);
    if (std::exchange(mTickets[entry], noCandidate) != noCandidate)
        mCleanCounts[mTableau.coefficients[entry].column] -= isClean(entry);
}

void PivotQueue::submit(int entry)
{
    noteChange(entry);
    if (entry >= std::ssize(mTickets))
        mTickets.resize(2 * static_cast<std::size_t>(entry) + 1, noCandidate);

    auto const& [i, j, coefficient] = mTableau.coefficients[entry];
    if (mTableau.allowsVariable(i) && mTableau.allowsEquation(j) && isAdmissible(coefficient)) {
        mCleanCounts[j] += isClean(entry);
        mTickets[entry] = unfiled;
        mUnfiled.push_back(entry);
    }
}

PivotQueue::Line& PivotQueue::line(int number)
{
    return number < std::ssize(mRows) ? mRows[number] : mColumns[number - mRows.size()];
}

void PivotQueue::noteChange(int entry)
{
    auto const note = [&](int number) {
        if (!std::exchange(mHasChanged[number], true))
            mChanged.push_back(number);
    };
    auto const& [i, j, coefficient] = mTableau.coefficients[entry];
    if (mTableau.allowsVariable(i))
        note(i);
    if (mTableau.allowsEquation(j))
        note(static_cast<int>(mRows.size()) + j);
}

void PivotQueue::prefetchLines(int entry) const
{
    auto const& [i, j, coefficient] = mTableau.coefficients[entry];
    mTableau.coefficients.prefetchLines(entry);
    __builtin_prefetch(&mRows[i]);
    __builtin_prefetch(&mColumns[j]);
}

void PivotQueue::requestOffer(Line& line)
{
    if (!std::exchange(line.owesOffer, true))
        mOwingOffers.push_back(&line);
}

void PivotQueue::file(int entry)
{
    auto const& [i, j, coefficient] = mTableau.coefficients[entry];
    int const rowSize = mTableau.coefficients.rowSize(i);
    int const columnSize = mTableau.coefficients.columnSize(j);
    Filing const filing{entry, mTickets[entry] = ++mLastTicket};
    double const preference = mPhase == Phase::Extended ? std::abs(coefficient) : isClean(entry);

    // Lines of like length leave it to the column, which halves the number of offers.
    if (rowSize / 2 <= columnSize) {
        hold(mColumns[j], columnSize, {preference, rowSize, i, filing});
        mHeldByOthers.push_back(mRows[i].heldByOthers, filing);
    } else {
        // What rules it out can end only with a change of the column, which files it again.
        if (!isRuledOut(entry))
            hold(mRows[i], rowSize, {preference, columnSize, j, filing});
        mHeldByOthers.push_back(mColumns[j].heldByOthers, filing);
    }
    requestOffer(mRows[i]);
    requestOffer(mColumns[j]);
}

void PivotQueue::hold(Line& line, int lineSize, Candidate const& candidate)
{
    if (line.held.size / 2 >= static_cast<std::uint32_t>(lineSize)) {
        auto const heap = mHeld[line.held];
        auto const kept = std::remove_if(heap.begin(), heap.end(),
                                         [&](Candidate const& held) { return !isCurrent(held.filing); });
        std::make_heap(heap.begin(), kept);
        mHeld.shrink(line.held, kept - heap.begin());
    }
    mHeld.push_back(line.held, candidate);
    auto const heap = mHeld[line.held];
    std::push_heap(heap.begin(), heap.end());
}

void PivotQueue::renewOffer(Line& line)
{
    auto heap = mHeld[line.held];
    for (; !heap.empty() && !isCurrent(heap.front().filing); heap = heap.first(heap.size() - 1))
        std::pop_heap(heap.begin(), heap.end());
    mHeld.shrink(line.held, heap.size());

    if (heap.empty() || isRuledOut(heap.front().filing.entry)) {
        line.offer.reset();
        return;
    }

    // An equation's own remainder keeps its column longer than 1, so a shorter row is always a lower score.
    auto const& coefficients = mTableau.coefficients;
    auto const& [i, j, coefficient] = coefficients[heap.front().filing.entry];
    Offer const offer{.weight = mPhase == Phase::Extended ? std::abs(coefficient) : 1.0,
                      .score = std::int64_t{coefficients.rowSize(i) - 1} * (coefficients.columnSize(j) - 1),
                      .pivot = {i, j}};
    if (std::exchange(line.offer, offer) != offer)
        mOffers.push(offer);
}

void PivotQueue::catchUp()
{
    // The lines and entries that one pivot changes lie all over a large tableau, and the first search
    // meets all of them. Each stage asks for what it reads well ahead, so that the misses overlap.
    releaseChangedLines();
    unfileWhatTheyHeld();
    fileAgain();
    renewOwedOffers();
}

void PivotQueue::releaseChangedLines()
{
    with_read_ahead(
        mChanged, [&](int number) { __builtin_prefetch(&line(number)); },
        [&](int number) { __builtin_prefetch(mHeldByOthers.data(line(number).heldByOthers)); },
        [&](int number) {
            Line& changed = line(number);
            auto const held = mHeldByOthers[changed.heldByOthers];
            mHeldByChanged.insert(mHeldByChanged.end(), held.begin(), held.end());
            mHeldByOthers.shrink(changed.heldByOthers, 0);
            mHasChanged[number] = false;
            requestOffer(changed);
        });
    mChanged.clear();
}

/// The filings of the changed lines were gathered first, so that their tickets can be asked for ahead.
void PivotQueue::unfileWhatTheyHeld()
{
    with_read_ahead(
        mHeldByChanged, [&](Filing const& filing) { __builtin_prefetch(&mTickets[filing.entry]); },
        [](Filing const&) {},
        [&](Filing const& filing) {
            if (isCurrent(filing)) {
                mTickets[filing.entry] = unfiled;
                mUnfiled.push_back(filing.entry);
            }
        });
    mHeldByChanged.clear();
}

void PivotQueue::fileAgain()
{
    with_read_ahead(
        mUnfiled,
        [&](int entry) {
            mTableau.coefficients.prefetch(entry);
            __builtin_prefetch(&mTickets[entry]);
        },
        [&](int entry) {
            // An entry that was taken back may since name another place, outside the tableau's lines.
            if (mTickets[entry] == unfiled)
                prefetchLines(entry);
        },
        [&](int entry) {
            if (mTickets[entry] == unfiled)
                file(entry);
        });
    mUnfiled.clear();
}

void PivotQueue::renewOwedOffers()
{
    with_read_ahead(
        mOwingOffers, [&](Line const* line) { __builtin_prefetch(mHeld.data(line->held)); },
        [&](Line const* line) {
            if (line->held.size != 0) {
                int const entry = mHeld.data(line->held)->filing.entry;
                __builtin_prefetch(&mTableau.coefficients[entry]);
                __builtin_prefetch(&mTickets[entry]);
            }
        },
        [&](Line* line) {
            renewOffer(*line);
            line->owesOffer = false;
        });
    mOwingOffers.clear();
}

std::optional<Pivot> PivotQueue::findPivot()
{
    catchUp();
    for (; !mOffers.empty(); mOffers.pop()) {
        Offer const& best = mOffers.top();
        if (mColumns[best.pivot.equation].offer == best || mRows[best.pivot.variable].offer == best)
            return best.pivot;
    }
    return std::nullopt;
}

} // namespace mf::core::elimination
