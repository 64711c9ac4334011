// The caller-given formats of the time functions go straight to printf and scanf with six int
// fields behind them. This rule says which formats are safe to hand over: nothing but the
// decimal conversions of those ints and literal text. Portable: no Windows header.
#pragma once

namespace VxTolvar {
namespace portable {

// The date-time fields behind every format: year, month, day, hour, minute, second.
constexpr int kTimeFieldCount = 6;
// The largest field width accepted; wider fields cannot fit the 64-byte text anyway.
constexpr int kMaxTimeFieldWidth = 63;

enum class TimeFormatUse {
    Print,  // printf: %[flags][width]d with flags from "-+ 0"
    Scan,   // scanf:  %[width]d
};

// True when `format` is not null and every conversion in it is "%%" or a d or i conversion
// of an int (flags and a width of 1 to 63 allowed as above; no precision, length modifier,
// '*' or '$'), with at most six of the latter. Anything else (%s, %n, %p, %c, %[, %x, %ld, a
// lone % at the end, a seventh field) would read or write memory that is not there.
bool IsSafeTimeFormat(const char* format, TimeFormatUse use);

}  // namespace portable
}  // namespace VxTolvar
