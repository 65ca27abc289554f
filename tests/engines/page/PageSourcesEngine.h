// The engine a test of the page-scanner sources is built as (page_sources_test names it in
// SORVEL_PAGE_SOURCES_ENGINE): the page-scanner engine or the Tavik's.
#pragma once

#include <string_view>

namespace sorvel::test {

inline constexpr bool kTavik = std::string_view(SORVEL_PAGE_SOURCES_ENGINE) == "TkEngine";

}  // namespace sorvel::test
