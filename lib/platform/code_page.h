// The characters of a single-byte code page, as the C library's converters know it. Implemented
// in code_page_posix.cpp.
#ifndef LIB_PLATFORM_CODE_PAGE_H_
#define LIB_PLATFORM_CODE_PAGE_H_

#include <array>

namespace platform {

// The Unicode character of every byte of the Windows or console code page `number` (1252, 1251,
// 866, 437, ...); 0 for a byte the code page leaves unassigned. False when the C library has no
// converter for it, or when it is not a code page of one byte per character.
bool CodePageCharacters(int number, std::array<char32_t, 256>* characters);

}  // namespace platform

#endif  // LIB_PLATFORM_CODE_PAGE_H_
