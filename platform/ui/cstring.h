// CString: the framework's UTF-16 string. Lengths are counted in UTF-16 units, so a character
// outside the Basic Multilingual Plane counts as two.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

#include "platform/win32/types.h"

class CString {
 public:
  CString() = default;
  CString(const WCHAR* text) : m_text(text ? text : u"") {}  // NOLINT: converts like the framework's
  CString(std::u16string text) : m_text(std::move(text)) {}   // NOLINT
  CString(std::u16string_view text) : m_text(text) {}         // NOLINT

  int GetLength() const { return static_cast<int>(m_text.size()); }
  bool IsEmpty() const { return m_text.empty(); }
  void Empty() { m_text.clear(); }
  const WCHAR* GetString() const { return m_text.c_str(); }
  operator const WCHAR*() const { return m_text.c_str(); }  // NOLINT
  const std::u16string& Str() const { return m_text; }

  // Replaces the text with the formatted one (the conversions of platform/win32/wtext.h).
  void Format(const WCHAR* format, ...);
  void FormatV(const WCHAR* format, va_list args);

  CString& operator=(const WCHAR* text) {
    m_text = text ? text : u"";
    return *this;
  }
  CString& operator+=(const CString& other) {
    m_text += other.m_text;
    return *this;
  }
  friend bool operator==(const CString& a, const CString& b) { return a.m_text == b.m_text; }
  friend bool operator==(const CString& a, const WCHAR* b) { return a.m_text == (b ? b : u""); }

 private:
  std::u16string m_text;
};
