// Text rules of the environment information: the factory version clean-up and the "C"
// version code. Portable: no Windows header.
#pragma once

#include <string>

namespace VxTolvar {
namespace portable {

// The factory version as shown: control characters (0x00-0x1F, 0x7F) dropped, spaces trimmed
// at both ends, and the text cut before its first "_".
std::string CleanOemVersion(const std::string& text);

// Exactly four characters: "C" and three ASCII digits.
bool IsCVersionCode(const std::string& text);

// The first "C" followed by three ASCII digits in `text` (spaces at both ends trimmed first);
// "" when there is none.
std::string FindCVersionCode(const std::string& text);

}  // namespace portable
}  // namespace VxTolvar
