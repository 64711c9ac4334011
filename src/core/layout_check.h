// Compile-time checks of the field layout of exported classes. Callers compiled against an
// earlier header keep these objects on their stack or inside their own classes, so a field
// that moves, grows or changes type overwrites their memory without any other sign.
//
// Use inside a struct that the class names as a friend (the fields are private), between
// TOLVAR_LAYOUT_BEGIN and TOLVAR_LAYOUT_END: classes with a virtual table are not
// standard-layout, for which GCC warns about offsetof although its answer is exact here
// (single inheritance, no virtual bases).
#pragma once

#include <cstddef>
#include <type_traits>

#define TOLVAR_LAYOUT_BEGIN _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"")
#define TOLVAR_LAYOUT_END _Pragma("GCC diagnostic pop")

// `field` of `type` has type `fieldType` and lies at byte `offset`.
#define TOLVAR_FIELD(type, field, fieldType, offset)                                        \
    static_assert(std::is_same<decltype(type::field), fieldType>::value,                   \
                  #type "::" #field " changed its type");                                   \
    static_assert(offsetof(type, field) == (offset), #type "::" #field " moved from " #offset)

#define TOLVAR_SIZE(type, size) static_assert(sizeof(type) == (size), "sizeof(" #type ") is not " #size)
