// The caller-given formats of the time functions go straight to printf and scanf with six int
// fields behind them. This rule says which formats are safe to hand over: conversions of
// those ints and literal text, nothing that reads or writes anything else. Portable: no
// Windows header.
#pragma once

namespace VxTolvar {
namespace portable {

// The date-time fields behind every format: year, month, day, hour, minute, second.
constexpr int kTimeFieldCount = 6;
// The largest field width accepted; wider fields cannot fit the 64-byte text anyway.
constexpr int kMaxTimeFieldWidth = 63;

enum class TimeFormatUse {
    Print,  // printf: %[flags][width][.precision][h|l]conversion, flags from "-+ 0#"
    Scan,   // scanf:  %[*][width][h|l]conversion
};

// True when `format` is not null and every conversion in it is "%%" or an integer conversion
// of an int (d, i, u, o, x, X; for printing also c without length or precision), with a width
// of 1 to 63, a precision of up to 63 (printing), a length of "h" or "l", "#" only with o, x
// and X, "*" only for a scanned field that is dropped; at most six fields are read or printed.
// Anything else (%s, %n, %p, %f, %[, %lld, %I64d, positions, a width taken from the
// arguments, a lone % at the end, a seventh field) would read or write memory that is not
// there or read a 4-byte field as 8.
bool IsSafeTimeFormat(const char* format, TimeFormatUse use);

}  // namespace portable
}  // namespace VxTolvar
