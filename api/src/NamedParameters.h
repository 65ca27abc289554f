// Parameter lists from lists of types, for functions made from the entry table: a row's
// "(uint32_t, char*)" becomes "std::type_identity_t<uint32_t> a0, std::type_identity_t<char*> a1"
// and its arguments "a0, a1". Up to nine parameters; an empty list gives none.
#pragma once

#include <type_traits>

#define SORVEL_PP_NTH(_1, _2, _3, _4, _5, _6, _7, _8, _9, N, ...) N
#define SORVEL_PP_COUNT(...) SORVEL_PP_NTH(__VA_ARGS__ __VA_OPT__(, ) 9, 8, 7, 6, 5, 4, 3, 2, 1, 0)
#define SORVEL_PP_CAT(a, b) SORVEL_PP_CAT_(a, b)
#define SORVEL_PP_CAT_(a, b) a##b

#define SORVEL_PP_DECL_0()
#define SORVEL_PP_DECL_1(t0) std::type_identity_t<t0> a0
#define SORVEL_PP_DECL_2(t0, t1) SORVEL_PP_DECL_1(t0), std::type_identity_t<t1> a1
#define SORVEL_PP_DECL_3(t0, t1, t2) SORVEL_PP_DECL_2(t0, t1), std::type_identity_t<t2> a2
#define SORVEL_PP_DECL_4(t0, t1, t2, t3) SORVEL_PP_DECL_3(t0, t1, t2), std::type_identity_t<t3> a3
#define SORVEL_PP_DECL_5(t0, t1, t2, t3, t4) SORVEL_PP_DECL_4(t0, t1, t2, t3), std::type_identity_t<t4> a4
#define SORVEL_PP_DECL_6(t0, t1, t2, t3, t4, t5) SORVEL_PP_DECL_5(t0, t1, t2, t3, t4), std::type_identity_t<t5> a5
#define SORVEL_PP_DECL_7(t0, t1, t2, t3, t4, t5, t6) \
    SORVEL_PP_DECL_6(t0, t1, t2, t3, t4, t5), std::type_identity_t<t6> a6
#define SORVEL_PP_DECL_8(t0, t1, t2, t3, t4, t5, t6, t7) \
    SORVEL_PP_DECL_7(t0, t1, t2, t3, t4, t5, t6), std::type_identity_t<t7> a7
#define SORVEL_PP_DECL_9(t0, t1, t2, t3, t4, t5, t6, t7, t8) \
    SORVEL_PP_DECL_8(t0, t1, t2, t3, t4, t5, t6, t7), std::type_identity_t<t8> a8

#define SORVEL_PP_ARGS_0
#define SORVEL_PP_ARGS_1 a0
#define SORVEL_PP_ARGS_2 a0, a1
#define SORVEL_PP_ARGS_3 a0, a1, a2
#define SORVEL_PP_ARGS_4 a0, a1, a2, a3
#define SORVEL_PP_ARGS_5 a0, a1, a2, a3, a4
#define SORVEL_PP_ARGS_6 a0, a1, a2, a3, a4, a5
#define SORVEL_PP_ARGS_7 a0, a1, a2, a3, a4, a5, a6
#define SORVEL_PP_ARGS_8 a0, a1, a2, a3, a4, a5, a6, a7
#define SORVEL_PP_ARGS_9 a0, a1, a2, a3, a4, a5, a6, a7, a8

// SORVEL_NAMED (types...): the named parameter list; SORVEL_FORWARD (types...): its arguments.
#define SORVEL_NAMED(...) SORVEL_PP_CAT(SORVEL_PP_DECL_, SORVEL_PP_COUNT(__VA_ARGS__))(__VA_ARGS__)
#define SORVEL_FORWARD(...) SORVEL_PP_CAT(SORVEL_PP_ARGS_, SORVEL_PP_COUNT(__VA_ARGS__))
