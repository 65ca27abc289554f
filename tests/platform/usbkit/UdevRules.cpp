// Reading a udev rules file.
#include "UdevRules.h"

#include <cctype>
#include <sstream>

namespace sorvel::test {

namespace {

const char* const kOperators[] = {"==", "!=", "+=", "-=", ":=", "="};

// Parses `text` (one rule) into `rule`; false with `error` set at the first bad pair.
bool ParseRule(const std::string& text, UdevRule* rule, std::string* error) {
    size_t at = 0;
    const auto skipSpaces = [&] {
        while (at < text.size() && (std::isspace(static_cast<unsigned char>(text[at])) || text[at] == ',')) ++at;
    };
    for (skipSpaces(); at < text.size(); skipSpaces()) {
        UdevPair pair;
        while (at < text.size() && (std::isalnum(static_cast<unsigned char>(text[at])) || text[at] == '_'))
            pair.key += text[at++];
        if (pair.key.empty()) return *error = "no key at column " + std::to_string(at + 1), false;
        if (at < text.size() && text[at] == '{') {
            const size_t close = text.find('}', at);
            if (close == std::string::npos) return *error = "unclosed { after " + pair.key, false;
            pair.attribute = text.substr(at + 1, close - at - 1);
            at = close + 1;
        }
        while (at < text.size() && text[at] == ' ') ++at;
        for (const char* op : kOperators)
            if (text.compare(at, std::string(op).size(), op) == 0) {
                pair.op = op;
                break;
            }
        if (pair.op.empty()) return *error = "no operator after " + pair.key, false;
        at += pair.op.size();
        while (at < text.size() && text[at] == ' ') ++at;
        if (at >= text.size() || text[at] != '"') return *error = "value of " + pair.key + " not quoted", false;
        const size_t close = text.find('"', at + 1);
        if (close == std::string::npos) return *error = "unclosed value of " + pair.key, false;
        pair.value = text.substr(at + 1, close - at - 1);
        at = close + 1;
        rule->pairs.push_back(std::move(pair));
    }
    return true;
}

}  // namespace

UdevRulesFile ParseUdevRules(const std::string& text) {
    UdevRulesFile file;
    std::istringstream lines(text);
    std::string rule;
    int first = 0;
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        ++number;
        if (rule.empty()) first = number;
        const bool continued = !line.empty() && line.back() == '\\';
        rule += continued ? line.substr(0, line.size() - 1) : line;
        if (continued) continue;
        const size_t start = rule.find_first_not_of(" \t");
        if (start != std::string::npos && rule[start] != '#') {
            UdevRule parsed;
            parsed.line = first;
            std::string error;
            if (ParseRule(rule, &parsed, &error)) file.rules.push_back(std::move(parsed));
            else file.errors.push_back("line " + std::to_string(first) + ": " + error);
        }
        rule.clear();
    }
    return file;
}

}  // namespace sorvel::test
