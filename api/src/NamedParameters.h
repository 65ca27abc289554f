// Parameter lists from lists of types, for functions made from the entry table: a row's
// "(uint32_t, char*)" becomes "std::type_identity_t<uint32_t> a0, std::type_identity_t<char*> a1"
// and its arguments "a0, a1". Up to nine parameters; an empty list gives none.
#pragma once

#include <type_traits>

#define SORVEL_PP_NTH(_1, _2, _3, _4, _5, _6, _7, _8, _9, N, ...) N
#define SORVEL_PP_COUNT(...) SORVEL_PP_NTH(__VA_ARGS__ __VA_OPT__(, ) 9, 8, 7, 6, 5, 4, 3, 2, 1, 0)
#define SORVEL_PP_CAT(a, b) SORVEL_PP_CAT_(a, b)
#define SORVEL_PP_CAT_(a, b) a##b

#define SORVEL_PP_EACH_0(M)
#define SORVEL_PP_EACH_1(M, t0) M(t0, 0)
#define SORVEL_PP_EACH_2(M, t0, t1) SORVEL_PP_EACH_1(M, t0), M(t1, 1)
#define SORVEL_PP_EACH_3(M, t0, t1, t2) SORVEL_PP_EACH_2(M, t0, t1), M(t2, 2)
#define SORVEL_PP_EACH_4(M, t0, t1, t2, t3) SORVEL_PP_EACH_3(M, t0, t1, t2), M(t3, 3)
#define SORVEL_PP_EACH_5(M, t0, t1, t2, t3, t4) SORVEL_PP_EACH_4(M, t0, t1, t2, t3), M(t4, 4)
#define SORVEL_PP_EACH_6(M, t0, t1, t2, t3, t4, t5) SORVEL_PP_EACH_5(M, t0, t1, t2, t3, t4), M(t5, 5)
#define SORVEL_PP_EACH_7(M, t0, t1, t2, t3, t4, t5, t6) SORVEL_PP_EACH_6(M, t0, t1, t2, t3, t4, t5), M(t6, 6)
#define SORVEL_PP_EACH_8(M, t0, t1, t2, t3, t4, t5, t6, t7) SORVEL_PP_EACH_7(M, t0, t1, t2, t3, t4, t5, t6), M(t7, 7)
#define SORVEL_PP_EACH_9(M, t0, t1, t2, t3, t4, t5, t6, t7, t8) \
    SORVEL_PP_EACH_8(M, t0, t1, t2, t3, t4, t5, t6, t7), M(t8, 8)

// SORVEL_EACH(M, types...): "M(type, index)" for every type, separated by commas.
#define SORVEL_EACH(M, ...) SORVEL_PP_CAT(SORVEL_PP_EACH_, SORVEL_PP_COUNT(__VA_ARGS__))(M __VA_OPT__(, ) __VA_ARGS__)

#define SORVEL_PP_NAMED_ONE(type, index) std::type_identity_t<type> a##index
#define SORVEL_PP_ARGUMENT_ONE(type, index) a##index

// SORVEL_NAMED (types...): the named parameter list; SORVEL_FORWARD (types...): its arguments.
#define SORVEL_NAMED(...) SORVEL_EACH(SORVEL_PP_NAMED_ONE, __VA_ARGS__)
#define SORVEL_FORWARD(...) SORVEL_EACH(SORVEL_PP_ARGUMENT_ONE, __VA_ARGS__)
