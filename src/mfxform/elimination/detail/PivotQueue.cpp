#include "mfxform/elimination/detail/PivotQueue.hpp"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

namespace mf::core::elimination {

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
      mColumns(tableau.excludedEquations.size())
{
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
    return !isClean(entry) && mColumns[mTableau.coefficients[entry].column].cleanCount > 0;
}

void PivotQueue::withdraw(int entry)
{
    noteChange(entry);
    if (std::exchange(mTickets[entry], noCandidate) != noCandidate)
        mColumns[mTableau.coefficients[entry].column].cleanCount -= isClean(entry);
}

void PivotQueue::submit(int entry)
{
    noteChange(entry);
    if (entry >= std::ssize(mTickets))
        mTickets.resize(2 * static_cast<std::size_t>(entry) + 1, noCandidate);

    auto const& [i, j, coefficient] = mTableau.coefficients[entry];
    if (mTableau.allowsVariable(i) && mTableau.allowsEquation(j) && isAdmissible(coefficient)) {
        mColumns[j].cleanCount += isClean(entry);
        mTickets[entry] = unfiled;
        mUnfiled.push_back(entry);
    }
}

void PivotQueue::noteChange(int entry)
{
    auto const note = [&](Line& line) {
        if (!std::exchange(line.hasChanged, true))
            mChanged.push_back(&line);
    };
    auto const& [i, j, coefficient] = mTableau.coefficients[entry];
    if (mTableau.allowsVariable(i))
        note(mRows[i]);
    if (mTableau.allowsEquation(j))
        note(mColumns[j]);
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
        mRows[i].heldByOthers.push_back(filing);
    } else {
        // What rules it out can end only with a change of the column, which files it again.
        if (!isRuledOut(entry))
            hold(mRows[i], rowSize, {preference, columnSize, j, filing});
        mColumns[j].heldByOthers.push_back(filing);
    }
    requestOffer(mRows[i]);
    requestOffer(mColumns[j]);
}

void PivotQueue::hold(Line& line, int lineSize, Candidate const& candidate)
{
    auto& heap = line.held;
    if (std::ssize(heap) / 2 >= lineSize) {
        std::erase_if(heap, [&](Candidate const& held) { return !isCurrent(held.filing); });
        std::make_heap(heap.begin(), heap.end());
    }
    heap.push_back(candidate);
    std::push_heap(heap.begin(), heap.end());
}

void PivotQueue::renewOffer(Line& line)
{
    auto& heap = line.held;
    for (; !heap.empty() && !isCurrent(heap.front().filing); heap.pop_back())
        std::pop_heap(heap.begin(), heap.end());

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
    for (Line* const line : mChanged) {
        for (Filing const& filing : line->heldByOthers) {
            if (isCurrent(filing)) {
                mTickets[filing.entry] = unfiled;
                mUnfiled.push_back(filing.entry);
            }
        }
        line->heldByOthers.clear();
        line->hasChanged = false;
        requestOffer(*line);
    }
    mChanged.clear();

    for (int const entry : mUnfiled)
        if (mTickets[entry] == unfiled)
            file(entry);
    mUnfiled.clear();

    for (Line* const line : mOwingOffers) {
        renewOffer(*line);
        line->owesOffer = false;
    }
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
