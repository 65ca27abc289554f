// One export of a row set: the row's spec and the type of the function it is exported as,
// from which the name it is exported under follows.
#pragma once

#include <typeinfo>

struct EntrySpec;

struct EntryExport {
    const EntrySpec* spec;
    const char* (*type)();  // what typeid gives for the export's function type
};

template <typename Row>
const char* FunctionTypeName() {
    return typeid(typename Row::Function).name();
}

template <typename Row>
constexpr EntryExport ExportOf(const Row& row) {
    return {&row.spec, &FunctionTypeName<Row>};
}
