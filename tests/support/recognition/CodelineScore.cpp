// Code lines read scored against the lines printed.
#include "support/recognition/CodelineScore.h"

#include <algorithm>
#include <vector>

namespace sorvel::test {

namespace {

std::string WithoutSpaces(std::string text) {
    std::erase(text, ' ');
    return text;
}

}  // namespace

void CodelineScore::Add(const std::string& printedLine, const std::string& readLine) {
    const std::string truth = WithoutSpaces(printedLine), read = WithoutSpaces(readLine);
    const size_t n = truth.size(), m = read.size();
    std::vector<std::vector<int>> cost(n + 1, std::vector<int>(m + 1));
    for (size_t i = 0; i <= n; ++i) cost[i][0] = static_cast<int>(i);
    for (size_t j = 0; j <= m; ++j) cost[0][j] = static_cast<int>(j);
    for (size_t i = 1; i <= n; ++i)
        for (size_t j = 1; j <= m; ++j)
            cost[i][j] = std::min(
                {cost[i - 1][j - 1] + (truth[i - 1] == read[j - 1] ? 0 : 1), cost[i - 1][j] + 1, cost[i][j - 1] + 1});
    for (size_t i = n, j = m; i > 0 || j > 0;) {
        if (i > 0 && j > 0 && cost[i][j] == cost[i - 1][j - 1] + (truth[i - 1] == read[j - 1] ? 0 : 1)) {
            if (read[j - 1] == reject_) ++rejects_, ++rejected_[truth[i - 1]];
            else if (truth[i - 1] == read[j - 1]) ++right_;
            else Substitute(std::string(1, truth[i - 1]), std::string(1, read[j - 1]));
            --i, --j;
        } else if (i > 0 && cost[i][j] == cost[i - 1][j] + 1) {
            Substitute(std::string(1, truth[--i]), "");
        } else if (read[--j] == reject_) {
            ++rejects_, ++rejected_['_'];  // an extra reject: nothing taken for a character
        } else {
            Substitute("", std::string(1, read[j]));
        }
    }
    ++lines_;
    characters_ += static_cast<long>(n);
    exactLines_ += read == truth;
}

void CodelineScore::Substitute(const std::string& truth, const std::string& read) {
    ++pairs_[{truth, read}];
    ++substitutions_;
}

std::string CodelineScore::SubstitutionList() const {
    std::string listed;
    for (const auto& [pair, times] : pairs_)
        listed += " " + (pair.first.empty() ? "_" : pair.first) + "->" + (pair.second.empty() ? "_" : pair.second) +
                  (times > 1 ? "x" + std::to_string(times) : "");
    return listed;
}

std::string CodelineScore::RejectList() const {
    std::string listed;
    for (const auto& [symbol, times] : rejected_)
        listed += " " + std::string(1, symbol) + (times > 1 ? "x" + std::to_string(times) : "");
    return listed;
}

}  // namespace sorvel::test
