// The UTF-16 formatting and scanning subset, checked against the C library's own wide functions
// on the formats the programmer uses.
#include "platform/win32/wtext.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdarg>
#include <cwchar>
#include <string>

namespace {

// Widens each UTF-16 unit on its own, so a surrogate pair stays two separate wchar_t values rather
// than one combined character.
std::wstring Wide(std::u16string_view s) { return std::wstring(s.begin(), s.end()); }

struct ScanCase {
  std::u16string input;
  const char16_t* format;
};

// A format containing 'X' writes into hex, any other into dec, matching the choice the test makes
// for its own call.
int ReferenceScan(const std::u16string& input, const char16_t* format, unsigned* hex, int* dec) {
  const std::wstring in = Wide(input), fmt = Wide(format);
  return fmt.find(L'X') != std::wstring::npos ? std::swscanf(in.c_str(), fmt.c_str(), hex)
                                              : std::swscanf(in.c_str(), fmt.c_str(), dec);
}

}  // namespace

TEST(WideScan, MatchesTheCLibraryOnTheFormatsInUse) {
  const ScanCase cases[] = {
      {u"0x1234", u"0x%04X"}, {u"0x1", u"0x%04X"},     {u"0X1234", u"0x%04X"}, {u"1234", u"0x%04X"},
      {u"0x", u"0x%04X"},     {u"0xZZ", u"0x%04X"},    {u" 0x12", u"0x%04X"},  {u"", u"0x%04X"},
      {u"0x12345", u"0x%04X"}, {u"0x00001", u"0x%04X"}, {u"0xabCD", u"0x%04X"}, {u"0x 12", u"0x%04X"},
      {u"0x-1", u"0x%04X"},   {u"0x+1F", u"0x%04X"},   {u"0x0x12", u"0x%04X"}, {u"0x0x", u"0x%04X"},
      {u"0x-", u"0x%04X"},    {u"0xg", u"0x%04X"},     {u"0", u"0x%04X"},
      {u"96", u"%d"},         {u"96mA", u"%d"},        {u" -1", u"%d"},        {u"+5", u"%d"},
      {u"", u"%d"},           {u" ", u"%d"},           {u"-", u"%d"},          {u"x", u"%d"},
      {u"900", u"%d"},        {u"0", u"%d"},           {u"\t17", u"%d"},       {u"2147483647", u"%d"},
  };
  for (const auto& c : cases) {
    // Both sides start from the same sentinels, so a conversion that stores nothing must leave
    // them equal too.
    unsigned ourHex = 0xDEAD, refHex = 0xDEAD;
    int ourDec = -7, refDec = -7;
    const bool hex = std::u16string_view(c.format).find(u'X') != std::u16string_view::npos;
    // The count is the input's length in units, so scanning stops where the C library stops at the
    // terminator.
    const int ours = hex ? _snwscanf_s(c.input.c_str(), c.input.size(), c.format, &ourHex)
                         : _snwscanf_s(c.input.c_str(), c.input.size(), c.format, &ourDec);
    const int reference = ReferenceScan(c.input, c.format, &refHex, &refDec);
    const std::string label(c.input.begin(), c.input.end());
    EXPECT_EQ(ours, reference) << "[" << label << "]";
    EXPECT_EQ(ourHex, refHex) << "[" << label << "]";
    EXPECT_EQ(ourDec, refDec) << "[" << label << "]";
  }
}

TEST(WideScan, NumbersBeyond32BitsHoldAtTheRangeEnds) {
  // The C library truncates such numbers (4294967392 would read as 96); range checks need them
  // to stay out of range.
  int v = 0;
  EXPECT_EQ(_snwscanf_s(u"4294967392", 10, u"%d", &v), 1);
  EXPECT_EQ(v, INT_MAX);
  EXPECT_EQ(_snwscanf_s(u"-99999999999", 12, u"%d", &v), 1);
  EXPECT_EQ(v, INT_MIN);
  // 65632 is 65536 + 96; it is past 16 bits but within int, so it reads exactly and is not
  // clamped.
  EXPECT_EQ(_snwscanf_s(u"65632", 5, u"%d", &v), 1);
  EXPECT_EQ(v, 65632);
}

TEST(WideScan, ReadsNoFurtherThanTheCount) {
  int v = 0;
  // Only the first three digits are seen, though more follow.
  EXPECT_EQ(_snwscanf_s(u"123456", 3, u"%d", &v), 1);
  EXPECT_EQ(v, 123);
  unsigned h = 0;
  // A count of 2 covers only "0x", so no hex digit is reached, and the result is -1 as at end of
  // input.
  EXPECT_EQ(_snwscanf_s(u"0x12", 2, u"0x%04X", &h), -1);
}

TEST(WideFormat, MatchesTheCLibraryOnTheFormatsInUse) {
  struct Case {
    const char16_t* format;
    unsigned value;
  } const cases[] = {
      {u"0x%04X", 0x2B1E}, {u"0x%04X", 0xAB},     {u"0x%04X", 0x12345}, {u"%d", 96},         {u"%d", 0xFFFFFFFF},
      {u"[0x%x]", 6},       {u"0x%08X", 0x10800}, {u"%02d", 3},         {u"%03d", 45},       {u"%06u", 4812},
      {u"%06u", 1234567},   {u"%04d", 2024},      {u"0x%02X", 0x9},     {u"%X", 0xE4},       {u"%5d", 42},
      {u"%-5d|", 42},       {u"%05d", 0xFFFFFFF9}, {u"0x%04x", 0xabc},  {u"%u%%", 100},      {u"%04X:", 0x90},
  };
  for (const auto& c : cases) {
    WCHAR ours[64];
    wchar_t reference[64];
    // n counts the units written, not the terminator, and must match swprintf's count; values such
    // as 0xFFFFFFFF under %d check that both read the same bits alike.
    const int n = _snwprintf_s(ours, 64, _TRUNCATE, c.format, c.value);
    const int m = std::swprintf(reference, 64, Wide(c.format).c_str(), c.value);
    EXPECT_EQ(Wide(ours), std::wstring(reference));
    EXPECT_EQ(n, m);
  }
}

TEST(WideFormat, StringsAreUtf16AndCountedInUnits) {
  WCHAR buf[64];
  const char16_t text[] = u"a\U0001F600b\u00E9";  // a, one character outside the BMP, b, e-acute
  // wcslen counts units, and the character outside the BMP takes two, giving 5.
  EXPECT_EQ(wcslen(text), 5u);
  // The count is 1 for '<', 5 for text, 1 for '|', 2 for the "%d" argument and 1 for '>', making
  // 10; a %s argument is copied, not read as a format.
  EXPECT_EQ(_snwprintf_s(buf, 64, _TRUNCATE, u"<%s|%s>", text, u"%d"), 10);
  EXPECT_EQ(std::u16string(buf), std::u16string(u"<a\U0001F600b\u00E9|%d>"));
  EXPECT_EQ(_snwprintf_s(buf, 64, _TRUNCATE, u"%s %02X%02X", u"0080:", 0x09, 0xE0), 10);
  EXPECT_EQ(std::u16string(buf), u"0080: 09E0");
  EXPECT_EQ(_snwprintf_s(buf, 64, _TRUNCATE, u""), 0);
  EXPECT_EQ(buf[0], 0);
}

TEST(WideFormat, NeverWritesPastTheBuffer) {
  WCHAR buf[8];
  for (auto& u : buf) u = u'#';
  // A size of 6 holds five units plus the terminator, so the text is cut to "abcde" and -1
  // returned; buf[6] keeping '#' shows nothing past the size was touched.
  EXPECT_EQ(_snwprintf_s(buf, 6, _TRUNCATE, u"%s-%d", u"abcdef", 12345), -1);
  EXPECT_EQ(std::u16string(buf), u"abcde");
  EXPECT_EQ(buf[6], u'#');
  EXPECT_EQ(_snwprintf_s(buf, 6, 3, u"%d", 123456), -1);  // count smaller than the buffer
  EXPECT_EQ(std::u16string(buf), u"123");
  // Five digits and the terminator fill all 6 units, which still counts as fitting.
  EXPECT_EQ(_snwprintf_s(buf, 6, _TRUNCATE, u"%d", 12345), 5);  // exactly fits
  EXPECT_EQ(_snwprintf_s(nullptr, 6, _TRUNCATE, u"x"), -1);
}

namespace {

// Gives the va_list function a variadic form, with va_start and va_end around the one call.
int FormatVisible(WCHAR* buf, std::size_t size, const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = vxplat::FormatVisibleValuesV(buf, size, format, args);
  va_end(args);
  return n;
}

// Returns the formatted text's length in UTF-16 units, not the UTF-8 bytes appended.
int AppendUtf8Formatted(std::string& out, bool lfAsCrLf, const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  const int units = vxplat::AppendFormatUtf8V(out, format, args, lfAsCrLf);
  va_end(args);
  return units;
}

}  // namespace

// Values are shown with their controls escaped, each escape counted where a width pads the value;
// the format's own text and plain _snwprintf_s stay as they are.
TEST(WideFormat, VisibleValuesEscapeTheirControlsOnly) {
  WCHAR buf[64];
  EXPECT_EQ(FormatVisible(buf, 64, u"\t%s|%c|%d\n", u"a\x1b\r\n\\", 0x9b, -1), 24);
  EXPECT_EQ(std::u16string(buf), u"\ta\\u001B\\r\\n\\|\\u009B|-1\n");
  EXPECT_EQ(FormatVisible(buf, 64, u"[%9s][%-9s]", u"\x01", u"\t"), 22);
  EXPECT_EQ(std::u16string(buf), u"[   \\u0001][\\t       ]");
  EXPECT_EQ(FormatVisible(buf, 5, u"%s", u"\x7f"), -1);  // cut like any text
  EXPECT_EQ(std::u16string(buf), u"\\u00");
  EXPECT_EQ(_snwprintf_s(buf, 64, _TRUNCATE, u"%s", u"\x1b\r\n"), 3);
  EXPECT_EQ(std::u16string(buf), u"\x1b\r\n");
}

TEST(WideFormat, StraightToUtf8AsTheFormattedTextConverts) {
  const std::u16string pad(250, u'-');  // puts multi-byte characters across 256-byte blocks
  const struct Case {
    const char* name;
    const WCHAR* format;
    std::u16string a, b;
  } cases[] = {
      {"ASCII and a number", u"%s [0x%x]\n", u"CDeviceCommunication::Read", u""},
      {"two, three and four bytes", u"%s|%s", u"\u00b5 \u2013", u"\U0001F600"},
      {"a pair split across two strings", u"%s%s", u"x\xD83D", u"\xDE00y"},
      {"a high half alone, at the end", u"%s|%s", u"a\xD83D", u"\xD83D"},
      {"a low half alone", u"%s", u"\xDE00\xDE00z", u""},
      {"a high half before ASCII", u"%s", u"\xD83Dz\n", u""},
      {"characters across a block", u"%s%s", pad + u"\u2013\U0001F600\u00b5\U0001F600\u2013", pad},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The expected bytes come from formatting to UTF-16 and then converting, so lone surrogates
    // get whatever ToUtf8 makes of them; 0x1fu is read only by the format that has %x.
    const std::u16string wide = vxplat::Format(c.format, c.a.c_str(), c.b.c_str(), 0x1fu);
    const std::string expected = vxplat::ToUtf8(wide);
    // The "kept " prefix shows that appending leaves earlier content in place.
    std::string out = "kept ";
    EXPECT_EQ(AppendUtf8Formatted(out, false, c.format, c.a.c_str(), c.b.c_str(), 0x1fu), static_cast<int>(wide.size()));
    EXPECT_EQ(out, "kept " + expected);
    std::string crlf;
    // Each '\n' byte is expanded; bytes of multi-byte UTF-8 characters are all at least 0x80, so
    // none can match.
    for (char ch : expected) crlf += ch == '\n' ? "\r\n" : std::string(1, ch);
    out.clear();
    AppendUtf8Formatted(out, true, c.format, c.a.c_str(), c.b.c_str(), 0x1fu);
    EXPECT_EQ(out, crlf);  // every LF as CR LF
  }
}

TEST(WideText, CompareCopyAndNumberParsing) {
  // Compares only the first 4 units, without regard to case.
  EXPECT_EQ(_wcsnicmp(u"vid_abcd", u"VID_", 4), 0);
  EXPECT_NE(_wcsnicmp(u"vix_", u"VID_", 4), 0);
  EXPECT_EQ(wcscmp(u"abc", u"abc"), 0);
  EXPECT_LT(wcscmp(u"ab", u"abc"), 0);
  EXPECT_GT(wcscmp(u"abd", u"abc"), 0);

  WCHAR* end = nullptr;
  const WCHAR hex[] = u"ABCD&PID_1234";
  // Parsing stops at '&', so end points four units in.
  EXPECT_EQ(wcstoul(hex, &end, 16), 0xABCDu);
  EXPECT_EQ(end, hex + 4);
  const WCHAR none[] = u"&PID";
  EXPECT_EQ(wcstoul(none, &end, 16), 0u);
  // With no digit, 0 is returned and end is left at the start.
  EXPECT_EQ(end, none);
  // The value is past 32 bits and saturates at 0xFFFFFFFF.
  EXPECT_EQ(wcstoul(u"123456789ABC", nullptr, 16), 0xFFFFFFFFu);

  WCHAR path[4];
  // A count of 4 takes three characters and the terminator, so the copy is cut but still ends in a
  // terminator.
  EXPECT_EQ(StringCchCopyW(path, 4, u"abcdef"), STRSAFE_E_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::u16string(path), u"abc");
  EXPECT_EQ(StringCchCopyW(path, 4, u"ab"), S_OK);

  char narrow[5];
  EXPECT_EQ(strncpy_s(narrow, sizeof narrow, "abcdefg", _TRUNCATE), STRUNCATE);
  EXPECT_STREQ(narrow, "abcd");
}

TEST(WideText, NarrowingInTheCLocale) {
  char field[4];
  std::size_t n = 0;
  // U+00FF narrows to the one byte 0xFF; the 4-byte field takes three bytes and the terminator,
  // and n counts all 4.
  EXPECT_EQ(wcstombs_s(&n, field, sizeof field, u"ab\u00FFcd", _TRUNCATE), STRUNCATE);
  EXPECT_EQ(std::string(field), "ab\xFF");
  EXPECT_EQ(n, 4u);
  // U+0100 has no single byte, so the whole conversion fails and the field is left empty.
  EXPECT_EQ(wcstombs_s(&n, field, sizeof field, u"a\u0100", _TRUNCATE), EILSEQ);
  EXPECT_EQ(field[0], 0);
  // A wide character behind the part that fits is never looked at.
  EXPECT_EQ(wcstombs_s(&n, field, sizeof field, u"abc\u4E2D", _TRUNCATE), STRUNCATE);
  EXPECT_EQ(std::string(field), "abc");
}

TEST(WideText, Utf8RoundTrip) {
  const std::u16string text = u"Ab \u2013 \u2018x\u2019 \U0001F600";
  const std::string utf8 = vxplat::ToUtf8(text);
  EXPECT_EQ(utf8, "Ab \xE2\x80\x93 \xE2\x80\x98x\xE2\x80\x99 \xF0\x9F\x98\x80");
  EXPECT_EQ(vxplat::FromUtf8(utf8), text);
  // A lone high surrogate becomes U+FFFD (EF BF BD), and a cut lead byte decodes to U+FFFD.
  EXPECT_EQ(vxplat::ToUtf8(u"\xD800x"), "\xEF\xBF\xBDx");
  EXPECT_EQ(vxplat::FromUtf8("\xC3"), u"\uFFFD");
}
