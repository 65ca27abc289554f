// Function names from function types: "FijPcE" for int(unsigned, char*) makes devfunc003's
// "_Z10devfunc003jPc". The substitutions inside the parameter list ("S_", "S0_") are the same
// in both, since the result of a built-in type adds none.
#include "common/ExportNames.h"

#include <cstring>

std::string ItaniumFunctionName(const char* function, const char* typeName) {
    const size_t length = typeName ? std::strlen(typeName) : 0;
    // "F", a one-letter built-in result, at least one parameter code ("v" for none), "E".
    if (!function || length < 4 || typeName[0] != 'F' || typeName[length - 1] != 'E') return {};
    if (!std::strchr("vbcahsticjlmxyfde", typeName[1])) return {};
    const std::string name(function);
    return "_Z" + std::to_string(name.size()) + name + std::string(typeName + 2, length - 3);
}
