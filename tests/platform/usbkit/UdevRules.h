// The rules of a udev rules file, as udev reads them: one rule a line (a backslash at the end
// joins the next), comma-separated KEY[{attribute}] operator "value" pairs, '#' comments.
#pragma once

#include <string>
#include <vector>

namespace sorvel::test {

struct UdevPair {
    std::string key;        // "SUBSYSTEM", "ATTR", "TAG", ...
    std::string attribute;  // "idVendor" in ATTR{idVendor}; empty when none
    std::string op;         // "==", "!=", "=", "+=", "-=", ":="
    std::string value;
};

struct UdevRule {
    int line = 0;  // first line of the rule in its file
    std::vector<UdevPair> pairs;
};

struct UdevRulesFile {
    std::vector<UdevRule> rules;
    std::vector<std::string> errors;  // "line N: ..." for each pair that does not parse
};

UdevRulesFile ParseUdevRules(const std::string& text);

}  // namespace sorvel::test
