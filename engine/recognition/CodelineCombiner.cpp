// Global alignment of two code lines and the filling of magnetic reject runs.
#include "recognition/CodelineCombiner.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace {

constexpr int kGap = -1;
constexpr int kUnknown = 16;  // "?", the reject symbol, and anything outside the classes

// Symbol classes of the alignment: digits 0 to 9, ":;<=>" 10 to 14, space 15, rejects 16.
int VstSymbolCode(char c, char rejectSymbol) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c == ' ') return 15;
    if (c == rejectSymbol || c == '?') return kUnknown;
    static constexpr char kSpecials[] = ":;<=>";
    const char* at = std::strchr(kSpecials, c);
    return c && at ? 10 + static_cast<int>(at - kSpecials) : kUnknown;
}

// +2 for the same class, −1 for two different ones, 0 when either is unknown.
int Score(char a, char b, char rejectSymbol) {
    const int x = VstSymbolCode(a, rejectSymbol), y = VstSymbolCode(b, rejectSymbol);
    if (x == kUnknown || y == kUnknown) return 0;
    return x == y ? 2 : -1;
}

// Needleman-Wunsch with a linear gap score over lines of up to 80 characters.
class VstAligner {
public:
    explicit VstAligner(char rejectSymbol) : reject_(rejectSymbol) {}

    void Align(char* a, char* b) {
        const size_t n = std::strlen(a), m = std::strlen(b);
        if (n > kVstMaxAlignedLength || m > kVstMaxAlignedLength) return;
        // Row i follows b, column j follows a. Ties: diagonal, then the step along a.
        for (size_t j = 0; j <= n; ++j) score_[0][j] = -static_cast<int>(j);
        for (size_t i = 0; i <= m; ++i) score_[i][0] = -static_cast<int>(i);
        for (size_t i = 1; i <= m; ++i)
            for (size_t j = 1; j <= n; ++j)
                score_[i][j] = std::max({score_[i - 1][j - 1] + Score(a[j - 1], b[i - 1], reject_),
                                         score_[i][j - 1] + kGap, score_[i - 1][j] + kGap});
        std::string outA, outB;
        size_t i = m, j = n;
        while (i > 0 && j > 0) {
            if (score_[i][j] - Score(a[j - 1], b[i - 1], reject_) == score_[i - 1][j - 1]) {
                outA += a[--j];
                outB += b[--i];
            } else if (score_[i][j] - kGap == score_[i][j - 1]) {
                outA += a[--j];
                outB += ' ';
            } else {
                outA += ' ';
                outB += b[--i];
            }
        }
        for (; j > 0; outB += ' ') outA += a[--j];
        for (; i > 0; outA += ' ') outB += b[--i];
        if (outA.size() > kVstMaxAlignedLength) return;  // would not fit the callers' lines
        std::reverse(outA.begin(), outA.end());
        std::reverse(outB.begin(), outB.end());
        std::memcpy(a, outA.c_str(), outA.size() + 1);
        std::memcpy(b, outB.c_str(), outB.size() + 1);
    }

private:
    char reject_;
    std::array<std::array<int, kVstMaxAlignedLength + 1>, kVstMaxAlignedLength + 1> score_;
};

}  // namespace

int VstAlignCodelines(char* first, char* second, char rejectSymbol) {
    if (!first || !second) return 0;
    VstAligner(rejectSymbol).Align(first, second);
    return 0;
}

void VstCombineCodelines(char* magnetic, char* optical, char rejectSymbol, char* combined, int largestRun,
                         char* reference) {
    if (!combined) return;
    combined[0] = '\0';
    if (!magnetic || !optical || !reference) return;

    // A single character between two rejects is not trusted either.
    for (size_t i = 1; magnetic[i] && magnetic[i + 1]; ++i)
        if (magnetic[i - 1] == rejectSymbol && magnetic[i + 1] == rejectSymbol) magnetic[i] = rejectSymbol;

    VstAlignCodelines(magnetic, optical, rejectSymbol);

    // A gap of the magnetic line opposite a character read optically is a character the
    // magnetic reading lost without a reject (a CMC-7 character whose ink is gone reads as a
    // space): it is a reject too, filled like any other where the context agrees, never dropped
    // unseen. A magnetic line without any character is left as it is.
    const size_t n = std::strlen(magnetic);
    const size_t opticalLength = std::strlen(optical);
    if (std::strspn(magnetic, " ") < n)
        for (size_t i = 0; i < n && i < opticalLength; ++i)
            if (magnetic[i] == ' ' && optical[i] != ' ' && optical[i] != rejectSymbol && optical[i] != '?')
                magnetic[i] = rejectSymbol;

    // A gap next to a reject belongs to the reject run.
    auto widen = [&](size_t i) {
        if (magnetic[i] == ' ' && (magnetic[i - 1] == rejectSymbol || magnetic[i + 1] == rejectSymbol))
            magnetic[i] = rejectSymbol;
    };
    for (size_t i = 1; i + 1 < n; ++i) widen(i);
    for (size_t i = n >= 2 ? n - 2 : 0; i >= 1 && i + 1 < n; --i) widen(i);
    if (n >= 2) {
        if (magnetic[1] == rejectSymbol) magnetic[0] = rejectSymbol;
        if (magnetic[n - 2] == rejectSymbol) magnetic[n - 1] = rejectSymbol;
    }

    auto agrees = [&](long i) {
        return i < 0 || static_cast<size_t>(i) >= n ||
               (static_cast<size_t>(i) < opticalLength && magnetic[i] == optical[i]);
    };
    std::string result;
    for (size_t s = 0; s < n;) {
        if (magnetic[s] != rejectSymbol) {
            result += magnetic[s++];
            continue;
        }
        size_t e = s;
        while (e + 1 < n && magnetic[e + 1] == rejectSymbol) ++e;
        const auto first = static_cast<long>(s), last = static_cast<long>(e);
        const bool atEnd = e + 3 >= n;
        const bool context = atEnd ? agrees(first - 4) && agrees(first - 3) && agrees(first - 2) && agrees(first - 1)
                                   : agrees(first - 2) && agrees(first - 1) && agrees(last + 1) && agrees(last + 2);
        // Only real characters fill a run: a gap or a reject of the optical reading there
        // would drop the position from the line.
        bool readable = e < opticalLength;
        for (size_t i = s; readable && i <= e; ++i)
            readable = optical[i] != ' ' && optical[i] != rejectSymbol && optical[i] != '?';
        const bool fill = static_cast<long>(e - s + 1) <= largestRun && context && readable;
        for (size_t i = s; i <= e; ++i) result += fill ? optical[i] : rejectSymbol;
        s = e + 1;
    }
    result.erase(std::remove(result.begin(), result.end(), ' '), result.end());
    result.resize(std::min(result.size(), kVstCombinedSize - 1));
    std::memcpy(combined, result.c_str(), result.size() + 1);
    VstAlignCodelines(combined, reference, rejectSymbol);
}
