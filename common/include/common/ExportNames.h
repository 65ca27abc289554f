// The name under which a library exports a C++ function at namespace scope: the compiler's
// own encoding of its parameter types behind "_Z", the length and the function's name.
#pragma once

#include <string>

// `typeName` is what typeid gives for the function's type ("F" result parameters "E", the
// result a built-in type). Empty when it is not such a name.
std::string ItaniumFunctionName(const char* function, const char* typeName);
