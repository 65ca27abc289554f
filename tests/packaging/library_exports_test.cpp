// Every library of the SDK exports its interface and nothing else: each defined symbol of its
// dynamic symbol table (as nm lists it) is one of the interface's names as its Parts give them
// (the engine's entries exactly those of its export table), and none is a template of the C++
// runtime or a symbol of the linker.
#include <cxxabi.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "entry/EngineExports.h"

namespace {

struct Symbol {
    std::string name;       // as the table holds it
    std::string demangled;  // the C++ name, or the name itself
};

std::string Demangle(const std::string& name) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> text(abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status),
                                                std::free);
    return status == 0 && text ? std::string(text.get()) : name;
}

// The defined symbols of a library's dynamic symbol table.
std::vector<Symbol> DynamicSymbols(const std::string& library) {
    std::vector<Symbol> symbols;
    const std::string command = "nm -D --defined-only --format=posix '" + library + "' 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return symbols;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe.get())) {
        const std::string text(line);
        const std::string name = text.substr(0, text.find(' '));
        if (!name.empty()) symbols.push_back({name, Demangle(name)});
    }
    return symbols;
}

bool StartsWith(const std::string& text, const std::string& start) { return text.compare(0, start.size(), start) == 0; }

// A function at namespace scope: its demangled name has no scope before its parameters.
bool IsGlobalFunction(const Symbol& s) {
    if (!StartsWith(s.name, "_Z")) return false;
    const std::string head = s.demangled.substr(0, s.demangled.find('('));
    return head.find("::") == std::string::npos && head.find(' ') == std::string::npos &&
           s.demangled.find('(') != std::string::npos;
}

// What of a class or namespace a library exports: its members, virtual tables and type names.
bool IsMemberOf(const Symbol& s, const std::string& scope) {
    for (const char* lead : {"", "vtable for ", "typeinfo for ", "typeinfo name for "})
        if (StartsWith(s.demangled, lead + scope + "::") || s.demangled == lead + scope) return true;
    return false;
}

// A symbol the linker or the C++ runtime brings, which no library of the SDK may export.
bool IsForeign(const Symbol& s) {
    static const std::set<std::string> linker = {"_edata", "_end", "__bss_start", "_init", "_fini"};
    if (linker.count(s.name)) return true;
    for (const char* lead : {"std::", "__gnu_cxx::", "__cxxabiv1::", "guard variable for ",
                             "vtable for std::", "typeinfo for std::", "typeinfo name for std::", "typeinfo for int",
                             "typeinfo for void", "typeinfo name for int", "typeinfo name for void"})
        if (StartsWith(s.demangled, lead)) return true;
    return false;
}

using Rule = std::function<bool(const Symbol&)>;

Rule CNames(std::vector<std::string> prefixes) {
    return [prefixes](const Symbol& s) {
        if (StartsWith(s.name, "_Z")) return false;
        for (const std::string& p : prefixes)
            if (p.back() == '*' ? StartsWith(s.name, p.substr(0, p.size() - 1)) : s.name == p) return true;
        return false;
    };
}
Rule GlobalFunctions(std::vector<std::string> names = {}) {
    return [names](const Symbol& s) {
        if (!IsGlobalFunction(s)) return false;
        if (names.empty()) return true;
        const std::string head = s.demangled.substr(0, s.demangled.find('('));
        for (const std::string& n : names)
            if (head == n) return true;
        return false;
    };
}
Rule Scopes(std::vector<std::string> scopes) {
    return [scopes](const Symbol& s) {
        for (const std::string& scope : scopes)
            if (IsMemberOf(s, scope)) return true;
        return false;
    };
}

std::vector<std::string> SnmpClientEntries() {
    std::vector<std::string> names;
    for (int i = 1; i <= 13; ++i) names.push_back("f" + std::to_string(i));
    return names;
}

// The interface of each library of the SDK, by the library's target name.
const std::map<std::string, std::vector<Rule>>& Interfaces() {
    static const std::map<std::string, std::vector<Rule>> interfaces = {
        {"SorvelAPI", {GlobalFunctions()}},
        {"CorvanUpd", {GlobalFunctions({"GetUpdatePackage"}), CNames({"SorvelModuleAttach", "SorvelModuleDetach"})}},
        {"Glyptor",
         {Scopes({"CBinarize", "CDeNoise", "CGlyptorDeSkew", "CGlyptorLocalize", "CGlyptorLogger", "CGlyptorMain",
                  "CGlyptorUtilities", "CKnnClassifier", "CNeuralNetwork", "CRecognize", "CSegment",
                  "CSelfOrganizingMap", "CTemplateStore", "ParamFileReader"})}},
        {"Nimbro", {Scopes({"CIQAMain"})}},
        {"CorvanOCR", {CNames({"KetraRC_*", "SetLogCallback"})}},
        {"Varnek", {CNames({"ocr_*", "sauvola_bin", "sauvola_bin_bitmap"})}},
        {"SorvelApiHlp", {GlobalFunctions({"SetParamsHelp", "SendPrintDataHelp"})}},
        {"CorvanSNMPclient", {GlobalFunctions(SnmpClientEntries())}},
        {"wd_utils", {CNames({"WDU_*", "WD_DriverName", "Os*", "Stat2Str"})}},
        {"SoftekBarcode", {CNames({"mt*", "stSaveBitmap"})}},
        {"VUVAD", {CNames({"bc*"})}},
        {"sorvel_platform", {GlobalFunctions(), Scopes({"platform"})}},
        {"sorvel_sim", {CNames({"SimUsb_*"}), Scopes({"sim"})}},
        {"quirn_sim", {CNames({"SimFamily_Register"}), Scopes({"sim"})}},
        {"halvo_sim", {CNames({"SimFamily_Register"}), Scopes({"sim"})}},
        {"page_sim", {CNames({"SimFamily_Register"}), Scopes({"sim"})}},
        {"null_sim", {CNames({"SimFamily_Register"}), Scopes({"sim"})}},
        {"lorix_sim", {CNames({"SimFamily_Register"}), Scopes({"sim"})}},
    };
    return interfaces;
}

// The engine libraries: each exports the entries of its own export table.
const char* const kEngines[] = {"QnEngine", "HvEngine", "LxA4Engine", "TkEngine", "LxEngine", "NullEngine"};

const std::set<std::string> kEngineHooks = {"SorvelModuleAttach", "SorvelModuleDetach", kEngineExportsSymbol};

// The built libraries given an interface, as the build lists them.
std::vector<std::string> InterfaceLibraries() {
    std::vector<std::string> files;
    std::ifstream list(SORVEL_INTERFACE_LIBRARIES);
    for (std::string line; std::getline(list, line);)
        if (!line.empty()) files.push_back(line);
    return files;
}

std::string TargetOf(const std::string& file) {
    std::string name = file.substr(file.rfind('/') + 1);
    if (StartsWith(name, "lib")) name.erase(0, 3);
    return name.substr(0, name.find(".so"));
}

// The engine's entries as its own export table names them.
std::set<std::string> EngineEntries(const std::string& file) {
    std::set<std::string> names;
    void* engine = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    const auto table =
        engine ? reinterpret_cast<decltype(&SorvelEngineExports)>(dlsym(engine, kEngineExportsSymbol)) : nullptr;
    if (table)
        for (const EngineExport& e : *table()) names.insert(e.mangled);
    return names;
}

TEST(LibraryExports, EveryLibraryOfTheSdkExportsItsInterfaceOnly) {
    const std::vector<std::string> libraries = InterfaceLibraries();
    std::set<std::string> targets;
    for (const std::string& file : libraries) targets.insert(TargetOf(file));
    for (const auto& [target, rules] : Interfaces()) EXPECT_TRUE(targets.count(target)) << target << " is not built";
    for (const char* engine : kEngines) EXPECT_TRUE(targets.count(engine)) << engine;

    for (const std::string& file : libraries) {
        const std::string target = TargetOf(file);
        SCOPED_TRACE(target);
        const std::vector<Symbol> symbols = DynamicSymbols(file);
        ASSERT_FALSE(symbols.empty()) << "no dynamic symbols read from " << file;
        size_t foreign = 0;
        for (const Symbol& s : symbols) foreign += IsForeign(s);
        EXPECT_EQ(foreign, 0u) << "symbols of the C++ runtime or the linker";

        if (std::find(std::begin(kEngines), std::end(kEngines), target) != std::end(kEngines)) {
            // Exactly the entries of its export table and the hooks the loaders look for.
            std::set<std::string> expected = EngineEntries(file);
            ASSERT_FALSE(expected.empty());
            expected.insert(kEngineHooks.begin(), kEngineHooks.end());
            std::set<std::string> exported;
            for (const Symbol& s : symbols) exported.insert(s.name);
            for (const std::string& name : exported)
                EXPECT_TRUE(expected.count(name)) << "stray export " << Demangle(name);
            for (const std::string& name : expected)
                EXPECT_TRUE(exported.count(name)) << "missing export " << Demangle(name);
            continue;
        }
        const auto interface = Interfaces().find(target);
        ASSERT_NE(interface, Interfaces().end()) << "a library of the SDK without a stated interface";
        for (const Symbol& s : symbols) {
            bool stated = false;
            for (const Rule& rule : interface->second) stated = stated || rule(s);
            EXPECT_TRUE(stated) << "stray export " << s.demangled;
        }
    }
}

}  // namespace
