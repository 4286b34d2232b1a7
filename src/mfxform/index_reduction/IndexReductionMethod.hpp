#pragma once

namespace mf::core {

/// The process-wide word by which the host configures index reduction. It is not guarded: set it
/// before transforms run. IndexReductionOptions says what its bits mean.
class IndexReductionMethod {
public:
    static IndexReductionMethod* getInstance();

    unsigned get() const { return mWord; }
    void set(unsigned word) { mWord = word; }

    /// The word of a fresh process: the fundamental algorithm, with dummy derivatives.
    unsigned def() const { return 5; }

private:
    IndexReductionMethod() = default;

    unsigned mWord = def();
};

/// A method word, taken apart.
struct IndexReductionOptions {
    enum class Algorithm : unsigned {
        None = 0,
        Fundamental = 1, ///< mends one failure of the matching per pass; throws on a singular system
        Extended = 2,    ///< needs about as many passes as the index
        CheckOnly = 3,   ///< prepares and checks the system, with reports, but reduces nothing
    };

    explicit IndexReductionOptions(unsigned word);

    Algorithm method;      ///< bits 0 and 1
    bool dummyDerivatives; ///< bit 2; if clear, the result has constraint equations instead
    bool eliminateAgain;   ///< bit 3: the pipeline eliminates linear equations after a reduction
    unsigned reportLevel;  ///< bits 4 and 5: the level that the pipeline gives the messenger
    bool reorderEquations; ///< bit 6
};

} // namespace mf::core
