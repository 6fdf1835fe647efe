// UTF-16 text: the runtime library's wide string, formatting and scanning functions that the
// programmer calls, and the conversions between UTF-16 and the narrow text of files and devices.
//
// Formatting understands the conversions the programmer uses: %s (a UTF-16 string), %d and %i
// (int), %u (unsigned), %x and %X (unsigned, lower/upper-case hex), %c (one unit) and %%, with the
// flags '0' and '-' and a decimal width. Scanning understands %d, %x and %X with a width, '*' to
// skip a value, white space and literal characters, under the C library's rules.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

#include "platform/win32/types.h"

inline constexpr errno_t STRUNCATE = 80;
inline constexpr HRESULT STRSAFE_E_INSUFFICIENT_BUFFER = static_cast<HRESULT>(0x8007007A);

// Length in UTF-16 units up to the terminator (a character outside the BMP counts as two).
std::size_t wcslen(const WCHAR* text);
int wcscmp(const WCHAR* a, const WCHAR* b);
// Compares at most `count` units, folding ASCII letters only (the "C" locale).
int _wcsnicmp(const WCHAR* a, const WCHAR* b, std::size_t count);
// Unsigned number in `base` (0, or 2 to 36) after optional white space, sign and "0x" prefix in base
// 16. `end` receives the position behind the digits, or `text` itself when there is none. A value
// beyond 32 bits gives 0xFFFFFFFF; a minus sign negates in 32 bits.
ULONG wcstoul(const WCHAR* text, WCHAR** end, int base);

// Copies at most size - 1 units and a terminator; STRSAFE_E_INSUFFICIENT_BUFFER when cut.
HRESULT StringCchCopyW(WCHAR* dest, std::size_t size, const WCHAR* src);
// Copies at most `count` bytes (or as many as fit, with _TRUNCATE) and a terminator. Returns 0,
// STRUNCATE when the text was cut, or EINVAL for a missing buffer.
errno_t strncpy_s(char* dest, std::size_t destSize, const char* src, std::size_t count);
// Narrows in the "C" locale: a unit up to U+00FF becomes the byte of that value. Converts at most
// `count` units (_TRUNCATE: as many as fit in destSize - 1 bytes) and stops at a terminator. A unit
// above U+00FF among them leaves `dest` empty and gives EILSEQ. `converted` counts the bytes written
// with the terminator.
errno_t wcstombs_s(std::size_t* converted, char* dest, std::size_t destSize, const WCHAR* src,
                   std::size_t count);

// Formats into buf[size]: at most `count` units (_TRUNCATE: as many as fit) and a terminator.
// Returns the units written, or -1 when the text was cut; never writes past buf[size - 1].
int _snwprintf_s(WCHAR* buf, std::size_t size, std::size_t count, const WCHAR* format, ...);
int _vsnwprintf_s(WCHAR* buf, std::size_t size, std::size_t count, const WCHAR* format, va_list args);

// Scans at most `count` units of `input` (stopping at a terminator). Returns the number of values
// stored, or -1 (EOF) when the input ended before the first conversion.
int _snwscanf_s(const WCHAR* input, std::size_t count, const WCHAR* format, ...);

namespace vxplat {
// Formats like _vsnwprintf_s with _TRUNCATE, except that the control characters of %s and %c values
// are written in their visible escapes (control_escape.h): a value that comes from outside the
// program can neither end the line early nor reach a terminal as a control sequence, while the
// format's own line breaks and tabs stay. Printable text, backslashes included, stays as it is.
int FormatVisibleValuesV(WCHAR* buf, std::size_t size, const WCHAR* format, va_list args);
// The whole formatted text, without a size limit.
std::u16string FormatV(const WCHAR* format, va_list args);
std::u16string Format(const WCHAR* format, ...);
// Appends the formatted text to `out`, reusing its storage (for writers that format every line).
void AppendFormatV(std::u16string& out, const WCHAR* format, va_list args);
// Formats like AppendFormatV and appends the text as UTF-8 (as AppendUtf8 converts it), every LF as
// CR LF when `lfAsCrLf` is set (what a text-mode stream writes). Returns the UTF-16 units formatted.
int AppendFormatUtf8V(std::string& out, const WCHAR* format, va_list args, bool lfAsCrLf);
// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string ToUtf8(std::u16string_view text);
// Appends `text` as UTF-8 to `out`, as ToUtf8 would convert it.
void AppendUtf8(std::string& out, std::u16string_view text);
// UTF-8 to UTF-16; a malformed sequence becomes U+FFFD.
std::u16string FromUtf8(std::string_view text);
}  // namespace vxplat
