#include "mfxform/platform/math/Matching.hpp"

#include <utility>

namespace math::core {
namespace {

/// The algorithm of Pothen and Fan, with the alternating search direction of Duff, Kaya and Ucar.
///
/// The searches of one phase share their marks, so a phase is linear however long its paths are.
class Matcher {
public:
    explicit Matcher(SparseMatrix const& pattern)
        : mStarts(pattern.columnStarts()),
          mRows(pattern.rowIndices()),
          mRowOf(pattern.n(), unmatched),
          mColumnOf(pattern.m(), unmatched),
          mLookAhead(mStarts.begin(), mStarts.end()),
          mVisitedIn(pattern.m())
    {
    }

    std::vector<int> run(std::span<int const> start) &&
    {
        for (int column = 0; column < std::ssize(start); ++column)
            if (start[column] != unmatched)
                match(column, start[column]);

        std::vector<int> open;
        for (int column = 0; column < std::ssize(mRowOf); ++column)
            if (mRowOf[column] == unmatched && !takeFreeRow(column))
                open.push_back(column);

        do
            ++mPhase;
        while (std::erase_if(open, [&](int column) { return augment(column); }) > 0);
        return std::move(mRowOf);
    }

private:
    struct Visit {
        int column;
        int tried = 0;
    };

    void match(int column, int row)
    {
        mRowOf[column] = row;
        mColumnOf[row] = column;
    }

    /// A matched row stays matched, so no entry is looked at twice.
    bool takeFreeRow(int column)
    {
        for (int& next = mLookAhead[column]; next < mStarts[column + 1]; ++next) {
            if (mColumnOf[mRows[next]] == unmatched) {
                match(column, mRows[next]);
                return true;
            }
        }
        return false;
    }

    bool augment(int start)
    {
        mPath.assign(1, {start});
        while (!mPath.empty()) {
            auto& [column, tried] = mPath.back();
            if (tried == mStarts[column + 1] - mStarts[column]) {
                mPath.pop_back();
                continue;
            }
            int row = mRows[mPhase % 2 ? mStarts[column] + tried : mStarts[column + 1] - 1 - tried];
            ++tried;
            if (std::exchange(mVisitedIn[row], mPhase) == mPhase)
                continue;

            if (int const holder = mColumnOf[row]; !takeFreeRow(holder)) {
                mPath.push_back({holder});
                continue;
            }
            // Each column of the path takes the row that the next one has given up.
            for (; !mPath.empty(); mPath.pop_back()) {
                int const givenUp = mRowOf[mPath.back().column];
                match(mPath.back().column, std::exchange(row, givenUp));
            }
            return true;
        }
        return false;
    }

    std::span<int const> mStarts;
    std::span<int const> mRows;
    std::vector<int> mRowOf;
    std::vector<int> mColumnOf;
    std::vector<int> mLookAhead;
    std::vector<int> mVisitedIn; // by row
    std::vector<Visit> mPath;
    int mPhase = 0;
};

} // namespace

std::vector<int> maximum_matching(SparseMatrix const& pattern, std::span<int const> start)
{
    return Matcher{pattern}.run(start);
}

} // namespace math::core
