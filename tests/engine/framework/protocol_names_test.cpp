// Protocol numbers are found through their names: in every family's sources outside its
// protocol folder, the request a command sends, the request a simulated scanner's switch answers
// and the status bit a status word is tested against are names of the family's protocol headers. The request-taking
// commands are found by their declarations (a parameter named `request`) in the framework's and the family's headers,
// so that a command added later is checked too; a number, or a constant of the source's own, in
// their place fails, whatever its spelling.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace sorvel::test {
namespace {

namespace fs = std::filesystem;

const fs::path kSource = SORVEL_SOURCE_DIR;

std::string Read(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The text without its comments and the contents of its string and character literals, with
// its lines where they were.
std::string Code(const std::string& text) {
    std::string code;
    code.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            while (i < text.size() && text[i] != '\n') ++i;
            code += '\n';
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            for (i += 2; i + 1 < text.size() && !(text[i] == '*' && text[i + 1] == '/'); ++i)
                if (text[i] == '\n') code += '\n';
            ++i;
        } else if (c == '"' || c == '\'') {
            code += c;
            for (++i; i < text.size() && text[i] != c; ++i)
                if (text[i] == '\\') ++i;
            code += c;
        } else {
            code += c;
        }
    }
    return code;
}

std::vector<fs::path> Sources(const fs::path& folder) {
    std::vector<fs::path> files;
    if (!fs::exists(folder)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string extension = entry.path().extension().string();
        if (entry.is_regular_file() && (extension == ".cpp" || extension == ".h")) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The names a family's protocol headers give numbers: enumerators and constants.
std::set<std::string> ProtocolNames(const fs::path& protocol) {
    std::set<std::string> names;
    const std::regex constant(R"(constexpr\s+[\w:]+\s+(k\w+)\s*(=|\{))");
    const std::regex enumeration(R"(enum\s+(class\s+)?\w*\s*(:\s*[\w:]+\s*)?\{([^}]*)\})");
    const std::regex enumerator(R"((k\w+)\s*(=|,|$))");
    for (const fs::path& file : Sources(protocol)) {
        const std::string code = Code(Read(file));
        for (std::sregex_iterator m(code.begin(), code.end(), constant), end; m != end; ++m) names.insert((*m)[1]);
        for (std::sregex_iterator m(code.begin(), code.end(), enumeration), end; m != end; ++m) {
            const std::string body = (*m)[3];
            for (std::sregex_iterator e(body.begin(), body.end(), enumerator); e != end; ++e) names.insert((*e)[1]);
        }
    }
    return names;
}

// The functions that take a request, with the place of their `request` parameter.
std::map<std::string, size_t> RequestCommands(const std::vector<fs::path>& headers) {
    std::map<std::string, size_t> commands;
    const std::regex declaration(R"(\b(\w+)\s*\(([^()]*\brequest\b[^()]*)\))");
    for (const fs::path& file : headers) {
        const std::string code = Code(Read(file));
        for (std::sregex_iterator m(code.begin(), code.end(), declaration), end; m != end; ++m) {
            std::vector<std::string> parameters;
            std::stringstream list((*m)[2].str());
            for (std::string parameter; std::getline(list, parameter, ',');) parameters.push_back(parameter);
            for (size_t i = 0; i < parameters.size(); ++i)
                if (std::regex_search(
                        parameters[i],
                        std::regex(R"(^\s*(const\s+)?(BYTE|DWORD|uint8_t|uint16_t|uint32_t)\s+request\s*$)")))
                    commands[(*m)[1]] = i;
        }
    }
    return commands;
}

// The arguments of the call whose opening parenthesis is at `open`, split at its own commas.
std::vector<std::string> Arguments(const std::string& code, size_t open) {
    std::vector<std::string> arguments(1);
    int depth = 0;
    for (size_t i = open + 1; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '(' || c == '[' || c == '{') ++depth;
        if (c == ')' || c == ']' || c == '}') {
            if (depth-- == 0) break;
        }
        if (c == ',' && depth == 0) arguments.emplace_back();
        else arguments.back() += c;
    }
    return arguments;
}

size_t LineOf(const std::string& code, size_t offset) {
    return static_cast<size_t>(std::count(code.begin(), code.begin() + static_cast<long>(offset), '\n')) + 1;
}

// Empty when `expression` names its numbers through `names` only: protocol names (with or
// without their namespace) and lower-case variables that carry one (a parameter passed on, a
// request chosen between two names), in casts and conditionals; else what it holds instead.
std::string Unnamed(const std::string& expression, const std::set<std::string>& names) {
    static const std::regex token(R"(\b\d\w*\b|\b[A-Za-z_]\w*\b)");
    static const std::set<std::string> allowed = {"static_cast", "BYTE", "DWORD", "uint8_t", "uint16_t",
                                                  "uint32_t",    "int",  "true",  "false"};
    for (std::sregex_iterator m(expression.begin(), expression.end(), token), end; m != end; ++m) {
        const std::string word = m->str();
        if (std::isdigit(static_cast<unsigned char>(word[0]))) return "the number " + word;
        const bool constant = word.size() > 1 && word[0] == 'k' && std::isupper(static_cast<unsigned char>(word[1]));
        const bool variable = std::islower(static_cast<unsigned char>(word[0])) && !constant;
        if (names.count(word) || allowed.count(word) || variable) continue;
        const size_t after = static_cast<size_t>(m->position() + m->length());
        if (expression.compare(after, 2, "::") == 0) continue;  // a namespace
        return "the name " + word + ", which is not the protocol's";
    }
    return "";
}

struct Finding {
    std::string where;
    std::string what;
};

// Every call of a request-taking command in `files` whose request is not named by the protocol.
std::vector<Finding> UnnamedRequests(const std::vector<fs::path>& files, const std::map<std::string, size_t>& commands,
                                     const std::set<std::string>& names) {
    std::vector<Finding> findings;
    for (const fs::path& file : files) {
        const std::string code = Code(Read(file));
        for (const auto& [command, place] : commands) {
            const std::regex call("\\b" + command + R"(\s*\()");
            for (std::sregex_iterator m(code.begin(), code.end(), call), end; m != end; ++m) {
                const size_t open = static_cast<size_t>(m->position() + m->length() - 1);
                const std::vector<std::string> arguments = Arguments(code, open);
                if (place >= arguments.size()) continue;
                // A declaration names its parameter's type: not a call.
                if (std::regex_search(arguments[place],
                                      std::regex(R"(\b(BYTE|DWORD|uint8_t|uint16_t|uint32_t)\s+\w+)")))
                    continue;
                const std::string fault = Unnamed(arguments[place], names);
                if (!fault.empty())
                    findings.push_back({fs::relative(file, kSource).string() + ":" +
                                            std::to_string(LineOf(code, open)) + " " + command,
                                        fault});
            }
        }
    }
    return findings;
}

// Every case label of a switch on a request (a setup packet's bRequest) that the protocol does
// not name: the simulated scanner's command sets.
std::vector<Finding> UnnamedCases(const std::vector<fs::path>& files, const std::set<std::string>& names) {
    std::vector<Finding> findings;
    const std::regex onRequest(R"(switch\s*\([^()]*bRequest\s*\)\s*\{)");
    const std::regex label(R"(\bcase\s+([^:]+):)");
    for (const fs::path& file : files) {
        const std::string code = Code(Read(file));
        for (std::sregex_iterator m(code.begin(), code.end(), onRequest), end; m != end; ++m) {
            // The switch's body, to its closing brace.
            size_t close = static_cast<size_t>(m->position() + m->length());
            for (int depth = 1; close < code.size() && depth > 0; ++close)
                depth += code[close] == '{' ? 1 : code[close] == '}' ? -1 : 0;
            const std::string body =
                code.substr(static_cast<size_t>(m->position()), close - static_cast<size_t>(m->position()));
            for (std::sregex_iterator c(body.begin(), body.end(), label); c != end; ++c) {
                const std::string fault = Unnamed((*c)[1], names);
                if (!fault.empty())
                    findings.push_back(
                        {fs::relative(file, kSource).string() + ":" +
                             std::to_string(LineOf(code, static_cast<size_t>(m->position() + c->position()))) + " " +
                             c->str(),
                         fault});
            }
        }
    }
    return findings;
}

// Every status word tested against a mask the protocol does not name.
std::vector<Finding> UnnamedStatusBits(const std::vector<fs::path>& files, const std::set<std::string>& names) {
    std::vector<Finding> findings;
    const std::regex test(R"(\b(\w*[sS]tatus\w*|\w*[pP]hotocells\w*)\s*&\s*(~?\s*[\w:]+|\([^()]*\)))");
    for (const fs::path& file : files) {
        const std::string code = Code(Read(file));
        for (std::sregex_iterator m(code.begin(), code.end(), test), end; m != end; ++m) {
            std::string mask = (*m)[2];
            // A traits row's signal is the family's name for its bit.
            if (mask.find("status.") != std::string::npos) continue;
            const std::string fault = Unnamed(mask, names);
            if (!fault.empty())
                findings.push_back({fs::relative(file, kSource).string() + ":" +
                                        std::to_string(LineOf(code, static_cast<size_t>(m->position()))) + " " +
                                        m->str(),
                                    fault});
        }
    }
    return findings;
}

std::string Listed(const std::vector<Finding>& findings) {
    std::string text;
    for (const Finding& f : findings) text += "  " + f.where + ": " + f.what + "\n";
    return text;
}

// The families with a protocol folder.
std::vector<fs::path> Families() {
    std::vector<fs::path> families;
    for (const auto& entry : fs::directory_iterator(kSource / "engines"))
        if (entry.is_directory() && fs::exists(entry.path() / "protocol")) families.push_back(entry.path());
    std::sort(families.begin(), families.end());
    return families;
}

// A family's sources outside its protocol folder.
std::vector<fs::path> FamilySources(const fs::path& family) {
    std::vector<fs::path> files;
    for (const fs::path& file : Sources(family))
        if (fs::relative(file, family).begin()->string() != "protocol") files.push_back(file);
    return files;
}

TEST(ProtocolNames, EveryFamilyHasProtocolNamesAndRequestCommands) {
    const std::vector<fs::path> families = Families();
    ASSERT_GE(families.size(), 2u) << "the families' folders were not found under " << kSource;
    for (const fs::path& family : families) {
        SCOPED_TRACE(family.filename().string());
        EXPECT_FALSE(ProtocolNames(family / "protocol").empty());
        std::vector<fs::path> headers = Sources(kSource / "engine");
        for (const fs::path& file : FamilySources(family))
            if (file.extension() == ".h") headers.push_back(file);
        EXPECT_FALSE(RequestCommands(headers).empty());
    }
}

TEST(ProtocolNames, RequestsAndStatusBitsAreNamedByTheFamilysProtocol) {
    for (const fs::path& family : Families()) {
        SCOPED_TRACE(family.filename().string());
        const std::set<std::string> names = ProtocolNames(family / "protocol");
        const std::vector<fs::path> files = FamilySources(family);
        std::vector<fs::path> headers = Sources(kSource / "engine");
        for (const fs::path& file : files)
            if (file.extension() == ".h") headers.push_back(file);
        const std::vector<Finding> requests = UnnamedRequests(files, RequestCommands(headers), names);
        EXPECT_TRUE(requests.empty()) << "requests not named by the protocol:\n" << Listed(requests);
        const std::vector<Finding> cases = UnnamedCases(files, names);
        EXPECT_TRUE(cases.empty()) << "requests answered by numbers the protocol does not name:\n" << Listed(cases);
        const std::vector<Finding> bits = UnnamedStatusBits(files, names);
        EXPECT_TRUE(bits.empty()) << "status bits not named by the protocol:\n" << Listed(bits);
    }
}

}  // namespace
}  // namespace sorvel::test
