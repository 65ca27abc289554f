// The score of code lines read against the lines printed, spaces left out of both: an edit
// alignment in which a reject symbol opposite a character is a reject, and a wrong, missing or
// extra character a substitution (listed as truth -> read: a misread is worse than a reject);
// the rejects are listed by the character printed where they stand.
#pragma once

#include <map>
#include <string>
#include <utility>

namespace sorvel::test {

class CodelineScore {
public:
    explicit CodelineScore(char rejectSymbol = '?') : reject_(rejectSymbol) {}

    // Scores one line.
    void Add(const std::string& printed, const std::string& read);

    long Lines() const { return lines_; }
    long ExactLines() const { return exactLines_; }
    long Characters() const { return characters_; }
    long Rejects() const { return rejects_; }
    long Substitutions() const { return substitutions_; }
    // The characters read right.
    long Right() const { return right_; }
    // Each substitution once with its count: " 3->8 5->_x2" ('_' for no character).
    std::string SubstitutionList() const;
    // Each character rejected once with its count: " :x3 0" ('_' for a reject where none was
    // printed).
    std::string RejectList() const;

private:
    void Substitute(const std::string& truth, const std::string& read);

    char reject_;
    long lines_ = 0, exactLines_ = 0, characters_ = 0, rejects_ = 0, substitutions_ = 0, right_ = 0;
    std::map<std::pair<std::string, std::string>, int> pairs_;
    std::map<char, int> rejected_;
};

}  // namespace sorvel::test
