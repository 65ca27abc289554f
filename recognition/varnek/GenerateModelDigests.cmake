# Writes the table of approved model digests: one entry per file of the model folders under
# MODEL_ROOT ("model_e13b/200/w1k.txt" gets the key "model_e13b\200\w1k.txt").
file(GLOB_RECURSE files RELATIVE ${MODEL_ROOT} ${MODEL_ROOT}/model_*/*.txt)
list(SORT files)
set(entries "")
foreach(file IN LISTS files)
  file(SHA256 ${MODEL_ROOT}/${file} digest)
  string(REPLACE "/" "\\\\" key ${file})
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes ${digest})
  string(APPEND entries "    {\"${key}\", {${bytes}}},\n")
endforeach()
file(WRITE ${OUTPUT}.tmp "// Generated from the model files at build time; do not edit.
#include \"ModelDigests.h\"

#include <string_view>

namespace varnek {

namespace {

struct Entry {
    std::string_view key;
    Digest digest;
};

const Entry kEntries[] = {
${entries}    {\"\", {}},
};

}  // namespace

const Digest* ApprovedModelDigest(const std::string& key) {
    for (const Entry& entry : kEntries)
        if (!entry.key.empty() && entry.key == key) return &entry.digest;
    return nullptr;
}

}  // namespace varnek
")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
