// The log texts of an extraction that callers read back (the tolvar program shows refused
// entries and progress from them), so both sides take them from here.
#pragma once

namespace VxTolvar {
namespace archive {

// Followed by the entry name, ": " and the reason (no reason holds ": ", a name may).
constexpr char kRefusedEntryLog[] = "DoExtractCurFile refused entry ";
// Followed by the output path of the file about to be written.
constexpr char kExtractingLog[] = "DoExtractCurFile extracting: ";
// Followed by the entry name of a folder that was created.
constexpr char kCreatingDirectoryLog[] = "DoExtractCurFile creating directory: ";

}  // namespace archive
}  // namespace VxTolvar
