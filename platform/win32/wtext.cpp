/*
 * Implements the wide-string runtime functions and the UTF-16/UTF-8 conversions declared in
 * wtext.h. Every printf-style entry point runs one template formatter, FormatCore, which parses
 * each conversion and hands the units to a sink object. A bounded sink backs _snwprintf_s and
 * FormatVisibleValuesV, an appending sink backs FormatV and AppendFormatV, and Utf8Sink converts
 * to UTF-8 as units arrive for AppendFormatUtf8V. Utf8Sink can hold a high surrogate between
 * calls, so its Finish must run once at the end to flush that unit and the buffered block.
 * Scanning, number parsing and the two UTF conversions are standalone loops that share the digit
 * and surrogate helpers.
 */
#include "platform/win32/wtext.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>

#include "platform/win32/control_escape.h"

namespace {

// Space plus the range tab through carriage return (tab, LF, VT, FF, CR), the C locale's white
// space.
bool IsSpace(WCHAR c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// Letters map to 10..35 in either case, so one helper serves every base up to 36. Any other unit
// gives 99, which is at least every allowed base, so a `< base` test alone ends a digit loop.
int DigitValue(WCHAR c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'z') return c - u'a' + 10;
  if (c >= u'A' && c <= u'Z') return c - u'A' + 10;
  return 99;
}

// Adding 32 maps 'A'..'Z' onto 'a'..'z'; every other unit is left as it is.
WCHAR FoldAscii(WCHAR c) { return (c >= u'A' && c <= u'Z') ? static_cast<WCHAR>(c + 32) : c; }

// Writes `count` units of a value with each control character as its visible escape; the length of
// that text when `sink` is null. Controls are single units, so a surrogate pair is never split.
template <typename Sink>
std::size_t PutVisible(Sink* sink, const WCHAR* units, std::size_t count) {
  std::size_t written = 0;
  const WCHAR* const end = units + count;
  while (units != end) {
    // Splits the value into runs of printable units, copied in one PutRun each, and single control
    // units, each replaced by its escape text.
    const WCHAR* run = units;
    while (units != end && !vxplat::IsControlCharacter(*units)) ++units;
    const auto plain = static_cast<std::size_t>(units - run);
    if (sink && plain != 0) sink->PutRun(run, plain);
    written += plain;
    if (units == end) break;
    const vxplat::ControlEscape escape = vxplat::EscapeControl(*units++);
    // The escape text is narrow, so it is widened unit by unit into a local buffer of the same
    // capacity before it goes to the sink.
    WCHAR wide[sizeof escape.text];
    for (std::size_t i = 0; i < escape.length; ++i) wide[i] = static_cast<WCHAR>(escape.text[i]);
    if (sink) sink->PutRun(wide, escape.length);
    written += escape.length;
  }
  return written;
}

// The formatter writes through a sink, so that the same code serves bounded buffers, growing
// strings and UTF-8: sink.Put(unit) takes one unit, sink.PutRun(units, count) a run of them (the
// literal text between conversions, and strings), which a sink can copy in one go.
// With `visibleValues` the units of %s and %c values go through PutVisible; the format's own text
// stays as written.
template <typename Sink>
void FormatCore(Sink& sink, const WCHAR* f, va_list args, bool visibleValues = false) {
  if (!f) return;
  auto put = [&](WCHAR c) { sink.Put(c); };
  while (*f) {
    if (*f != u'%') {
      const WCHAR* run = f;
      while (*f && *f != u'%') ++f;
      sink.PutRun(run, static_cast<std::size_t>(f - run));
      continue;
    }
    // `spec` keeps the start of the directive so that an unknown or unfinished one can be copied
    // back verbatim.
    const WCHAR* spec = f++;
    bool zero = false;
    bool left = false;
    for (;; ++f) {
      if (*f == u'0') zero = true;
      else if (*f == u'-') left = true;
      else break;
    }
    unsigned width = 0;
    while (*f >= u'0' && *f <= u'9') {
      width = width * 10 + static_cast<unsigned>(*f - u'0');
      // The width is capped at 4096, so a long digit string in a format cannot overflow `unsigned`
      // or ask for huge padding.
      if (width > 4096) width = 4096;
      ++f;
    }
    while (*f == u'l' || *f == u'h') ++f;  // int and long are both 32 bits here
    const WCHAR conv = *f;
    if (conv == 0) {  // a lone '%' at the end stays as written
      while (spec != f) put(*spec++);
      break;
    }
    ++f;

    // Sixteen units hold any 32-bit value: ten decimal digits or eight hex digits.
    WCHAR digits[16];
    std::size_t nDigits = 0;
    bool negative = false;
    // Collects the digits least significant first, then reverses them into `digits`. The do-while
    // gives "0" for zero.
    auto toDigits = [&](std::uint32_t v, unsigned base, bool upper) {
      const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
      WCHAR rev[16];
      std::size_t n = 0;
      do {
        rev[n++] = static_cast<WCHAR>(set[v % base]);
        v /= base;
      } while (v != 0);
      while (n) digits[nDigits++] = rev[--n];
    };
    // Puts the body with `width` padding. The sign counts toward the width, and zero padding goes
    // between the sign and the digits: for %05d and -42 the total is 3, the pad is 2, and the
    // output is "-0042". '-' wins over '0', and '0' pads only numbers. A string given '0' is
    // padded with spaces.
    auto putPadded = [&](const WCHAR* body, std::size_t len, bool numeric) {
      const bool visible = visibleValues && !numeric;
      // When escapes are on, the width counts the escaped length, measured by a dry run of
      // PutVisible with no sink. The measure is skipped when no width was given.
      const std::size_t shown = visible && width > 0 ? PutVisible<Sink>(nullptr, body, len) : len;
      const std::size_t total = shown + (negative ? 1 : 0);
      const std::size_t pad = width > total ? width - total : 0;
      if (!left && !(zero && numeric))
        for (std::size_t i = 0; i < pad; ++i) put(u' ');
      if (negative) put(u'-');
      if (!left && zero && numeric)
        for (std::size_t i = 0; i < pad; ++i) put(u'0');
      if (visible) {
        PutVisible(&sink, body, len);
      } else {
        sink.PutRun(body, len);
      }
      if (left)
        for (std::size_t i = 0; i < pad; ++i) put(u' ');
    };

    switch (conv) {
      case u'%':
        put(u'%');
        break;
      case u'c': {
        // A %c argument arrives promoted to int and is narrowed back to one unit.
        const WCHAR c = static_cast<WCHAR>(va_arg(args, int));
        putPadded(&c, 1, false);
        break;
      }
      case u's': {
        const WCHAR* s = va_arg(args, const WCHAR*);
        // A null %s pointer prints "(null)" rather than being read.
        if (!s) s = u"(null)";
        putPadded(s, wcslen(s), false);
        break;
      }
      case u'd':
      case u'i': {
        const int v = va_arg(args, int);
        negative = v < 0;
        // The magnitude is taken in unsigned arithmetic, so INT_MIN works: 0u - 0x80000000 is
        // 2147483648, printed after the '-'.
        toDigits(negative ? 0u - static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v), 10, false);
        putPadded(digits, nDigits, true);
        break;
      }
      case u'u':
        toDigits(va_arg(args, unsigned), 10, false);
        putPadded(digits, nDigits, true);
        break;
      case u'x':
      case u'X':
        toDigits(va_arg(args, unsigned), 16, conv == u'X');
        putPadded(digits, nDigits, true);
        break;
      default:  // not a conversion of ours: the text stays as written
        while (spec != f) put(*spec++);
        break;
    }
  }
}

bool IsHighSurrogate(std::uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(std::uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
// Joins a surrogate pair into a code point: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
// 0x1F600.
std::uint32_t Pair(std::uint32_t high, std::uint32_t low) { return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00); }

// Writes the code point as UTF-8 (one to four bytes) and returns the position behind it.
char* EncodeUtf8(char* p, std::uint32_t cp) {
  // Uses one byte below 0x80, two below 0x800, three below 0x10000, and four above that. The
  // caller keeps surrogates out.
  if (cp < 0x80) {
    *p++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *p++ = static_cast<char>(0xC0 | (cp >> 6));
    *p++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *p++ = static_cast<char>(0xE0 | (cp >> 12));
    *p++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *p++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *p++ = static_cast<char>(0xF0 | (cp >> 18));
    *p++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *p++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *p++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return p;
}

// Takes formatted units and appends them to `out` as UTF-8, as AppendUtf8 would convert the whole
// text, gathering the bytes in a small block first: every log and console line passes through
// here, and one append per block costs far less than one per unit.
class Utf8Sink {
 public:
  // `out` is appended to in blocks and must outlive the sink. Finish must run before the text in
  // `out` is complete.
  Utf8Sink(std::string& out, bool lfAsCrLf) : m_out(out), m_lfAsCrLf(lfAsCrLf) {}

  void Put(WCHAR unit) { PutRun(&unit, 1); }

  void PutRun(const WCHAR* units, std::size_t count) {
    // The count is of UTF-16 units taken, not of bytes, and counts a unit that later turns into
    // U+FFFD or a pair.
    m_units += count;
    const WCHAR* const end = units + count;
    while (units != end) {
      // ASCII, nearly every unit, straight into the block. Position and switch stay in locals:
      // the compiler must assume that any char written may change a member.
      std::size_t used = m_used;
      const bool lfAsCrLf = m_lfAsCrLf;
      // A pending high surrogate skips the ASCII loop, so the next unit reaches PutAny and is
      // paired with it or ends it.
      if (m_high == 0) {
        // The loop stops while two bytes are still free, because a LF may need CR LF. A full
        // block, a non-ASCII unit or the end of input leaves the loop.
        while (units != end && *units < 0x80 && used <= sizeof m_block - 2) {
          if (*units == u'\n' && lfAsCrLf) m_block[used++] = '\r';
          m_block[used++] = static_cast<char>(*units++);
        }
      }
      m_used = used;
      // Any unit the fast loop refused goes through the general path one at a time, after which
      // the fast loop is tried again.
      if (units != end) PutAny(*units++);
    }
  }

  // Ends the text (a high surrogate left alone becomes U+FFFD) and gives the units taken.
  int Finish() {
    // A text ending in a high surrogate gets U+FFFD for it, the same as AppendUtf8 gives for an
    // unpaired unit.
    if (m_high != 0) Encode(0xFFFD);
    m_high = 0;
    Drain();
    return static_cast<int>(m_units);
  }

 private:
  [[gnu::noinline]] void PutAny(WCHAR unit) {
    // Draining above 248 bytes leaves at least eight free: enough for U+FFFD (3 bytes) followed by
    // a 4-byte code point.
    if (m_used > sizeof m_block - 8) Drain();  // room for U+FFFD and a code point, or CR LF
    if (m_high != 0) {
      const std::uint32_t high = m_high;
      m_high = 0;
      if (IsLowSurrogate(unit)) {
        Encode(Pair(high, unit));
        return;
      }
      // A high surrogate not followed by a low one becomes U+FFFD, and the current unit is then
      // handled on its own.
      Encode(0xFFFD);
    }
    if (unit < 0x80) {
      if (unit == u'\n' && m_lfAsCrLf) m_block[m_used++] = '\r';
      m_block[m_used++] = static_cast<char>(unit);
    } else if (IsHighSurrogate(unit)) {
      m_high = unit;
    } else {
      // A lone low surrogate becomes U+FFFD. Other units, from 0x80 up to 0xFFFF outside the
      // surrogates, encode in two or three bytes.
      Encode(IsLowSurrogate(unit) ? 0xFFFD : unit);
    }
  }

  void Encode(std::uint32_t cp) { m_used = static_cast<std::size_t>(EncodeUtf8(m_block + m_used, cp) - m_block); }

  void Drain() {
    m_out.append(m_block, m_used);
    m_used = 0;
  }

  std::string& m_out;
  bool m_lfAsCrLf;
  char m_block[256];
  std::size_t m_used = 0;
  // Total units taken, returned by Finish as the formatted length.
  std::size_t m_units = 0;
  WCHAR m_high = 0;  // a high surrogate waiting for its pair
};

}  // namespace

std::size_t wcslen(const WCHAR* text) {
  std::size_t n = 0;
  while (text[n]) ++n;
  return n;
}

int wcscmp(const WCHAR* a, const WCHAR* b) {
  // Stops at the first differing unit or at the end of `a`. A shorter `b` differs there by its
  // terminator. The order is by unit value.
  while (*a && *a == *b) {
    ++a;
    ++b;
  }
  return *a < *b ? -1 : (*a > *b ? 1 : 0);
}

int _wcsnicmp(const WCHAR* a, const WCHAR* b, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const WCHAR x = FoldAscii(a[i]);
    const WCHAR y = FoldAscii(b[i]);
    if (x != y) return x < y ? -1 : 1;
    // Equal units after folding that are zero mean both strings ended, so the rest of `count` is
    // not read.
    if (x == 0) break;
  }
  return 0;
}

ULONG wcstoul(const WCHAR* text, WCHAR** end, int base) {
  const WCHAR* p = text;
  while (IsSpace(*p)) ++p;
  bool negative = false;
  // The sign is taken before the prefix, so "-0x10" is accepted and negated.
  if (*p == u'+' || *p == u'-') negative = *p++ == u'-';
  // "0x" counts as a prefix only when a hex digit follows. For "0xg" the prefix is not taken, so
  // only the "0" is parsed and `end` points at the 'x'.
  if ((base == 0 || base == 16) && p[0] == u'0' && (p[1] == u'x' || p[1] == u'X') && DigitValue(p[2]) < 16) {
    p += 2;
    base = 16;
  } else if (base == 0) {
    // With base 0 a leading 0 means octal. That 0 is then parsed as an ordinary octal digit.
    base = (p[0] == u'0') ? 8 : 10;
  }
  if (base < 2 || base > 36) {
    if (end) *end = const_cast<WCHAR*>(text);
    return 0;
  }
  const WCHAR* digitsStart = p;
  std::uint64_t value = 0;
  bool overflow = false;
  // The 64-bit accumulator is clamped to 0xFFFFFFFF on overflow and the loop keeps consuming
  // digits. That clamped value times 36 plus 35 still fits in 64 bits, and `end` lands behind all
  // the digits.
  for (int d; (d = DigitValue(*p)) < base; ++p) {
    value = value * static_cast<unsigned>(base) + static_cast<unsigned>(d);
    if (value > 0xFFFFFFFFull) {
      overflow = true;
      value = 0xFFFFFFFFull;
    }
  }
  // No digits means no conversion: `end` goes back to `text` itself, past any white space or sign
  // that was skipped.
  if (p == digitsStart) {
    if (end) *end = const_cast<WCHAR*>(text);
    return 0;
  }
  if (end) *end = const_cast<WCHAR*>(p);
  if (overflow) return 0xFFFFFFFF;
  const auto v = static_cast<ULONG>(value);
  // A minus sign negates modulo 2^32: "-1" gives 0xFFFFFFFF. An overflowed value stays 0xFFFFFFFF
  // whatever the sign.
  return negative ? static_cast<ULONG>(0u - v) : v;
}

HRESULT StringCchCopyW(WCHAR* dest, std::size_t size, const WCHAR* src) {
  if (!dest || size == 0) return E_INVALIDARG;
  std::size_t i = 0;
  // Stops with one unit left for the terminator. The unit at `i` then decides the result: nonzero
  // means the source did not fit.
  for (; i + 1 < size && src[i]; ++i) dest[i] = src[i];
  dest[i] = 0;
  return src[i] ? STRSAFE_E_INSUFFICIENT_BUFFER : S_OK;
}

errno_t strncpy_s(char* dest, std::size_t destSize, const char* src, std::size_t count) {
  if (!dest || destSize == 0) return EINVAL;
  if (!src) {
    dest[0] = 0;
    return EINVAL;
  }
  // The copy limit is `count` but never more than destSize - 1. _TRUNCATE takes the whole buffer.
  const std::size_t limit = count == _TRUNCATE ? destSize - 1 : (count < destSize - 1 ? count : destSize - 1);
  std::size_t i = 0;
  for (; i < limit && src[i]; ++i) dest[i] = src[i];
  dest[i] = 0;
  // A cut counts only when the limit came from the buffer: destSize 4 with _TRUNCATE and "hello"
  // gives "hel" and STRUNCATE. With count 2 it gives "he" and 0, since only two units were asked
  // for.
  return (i == limit && src[i] && (count == _TRUNCATE || count > limit)) ? STRUNCATE : 0;
}

errno_t wcstombs_s(std::size_t* converted, char* dest, std::size_t destSize, const WCHAR* src, std::size_t count) {
  if (converted) *converted = 0;
  if (!dest || destSize == 0 || !src) return EINVAL;
  const std::size_t limit = count == _TRUNCATE ? destSize - 1 : (count < destSize - 1 ? count : destSize - 1);
  std::size_t i = 0;
  for (; i < limit && src[i]; ++i) {
    // A unit above 0xFF has no single-byte form. The partial output is dropped by emptying `dest`.
    if (src[i] > 0xFF) {
      dest[0] = 0;
      return EILSEQ;
    }
    dest[i] = static_cast<char>(src[i]);
  }
  dest[i] = 0;
  // The count includes the terminator, so an empty source reports 1.
  if (converted) *converted = i + 1;
  return (i == limit && src[i] && count == _TRUNCATE) ? STRUNCATE : 0;
}

namespace {

int FormatBounded(WCHAR* buf, std::size_t size, std::size_t count, const WCHAR* format, va_list args,
                  bool visibleValues) {
  if (!buf || size == 0) return -1;
  // Takes what fits in buf[limit] and notes whether anything was left out.
  struct Bounded {
    WCHAR* buf;
    std::size_t limit;
    std::size_t n = 0;
    bool cut = false;
    void Put(WCHAR c) { PutRun(&c, 1); }
    void PutRun(const WCHAR* units, std::size_t count) {
      const std::size_t take = std::min(count, limit - n);
      std::memcpy(buf + n, units, take * sizeof(WCHAR));
      n += take;
      cut = cut || take < count;
    }
  } sink{buf, (count == _TRUNCATE || count >= size) ? size - 1 : count};
  FormatCore(sink, format, args, visibleValues);
  buf[sink.n] = 0;
  // A cut text stays in `buf`, terminated, but the result is -1. For size 5 with "hello!" the
  // buffer holds "hell".
  return sink.cut ? -1 : static_cast<int>(sink.n);
}

}  // namespace

int _vsnwprintf_s(WCHAR* buf, std::size_t size, std::size_t count, const WCHAR* format, va_list args) {
  return FormatBounded(buf, size, count, format, args, false);
}

int _snwprintf_s(WCHAR* buf, std::size_t size, std::size_t count, const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = _vsnwprintf_s(buf, size, count, format, args);
  va_end(args);
  return n;
}

int _snwscanf_s(const WCHAR* input, std::size_t count, const WCHAR* f, ...) {
  va_list args;
  va_start(args, f);
  std::size_t pos = 0;
  // Input ends at `count` units, at a terminator, or at once when `input` is null.
  auto atEnd = [&] { return !input || pos >= count || input[pos] == 0; };
  int stored = 0;
  int conversions = 0;
  // -1 only while no conversion has matched. Suppressed conversions count here too, so "%*d %d" on
  // "5" returns 0, not -1.
  auto inputFailure = [&] { return conversions ? stored : -1; };
  int result = 0;
  for (;;) {
    if (*f == 0) {
      result = stored;
      break;
    }
    // White space in the format matches any amount of input white space, including none.
    if (IsSpace(*f)) {
      while (IsSpace(*f)) ++f;
      while (!atEnd() && IsSpace(input[pos])) ++pos;
      continue;
    }
    // Each literal unit, and "%%" as one '%', must match exactly one input unit. A mismatch ends
    // the scan with the count stored so far.
    if (*f != u'%' || f[1] == u'%') {
      const WCHAR literal = *f;
      f += (*f == u'%') ? 2 : 1;
      if (atEnd()) {
        result = inputFailure();
        break;
      }
      if (input[pos] != literal) {
        result = stored;
        break;
      }
      ++pos;
      continue;
    }
    ++f;
    const bool suppress = *f == u'*';
    if (suppress) ++f;
    std::size_t width = 0;
    while (*f >= u'0' && *f <= u'9') width = width * 10 + static_cast<std::size_t>(*f++ - u'0');
    while (*f == u'l' || *f == u'h') ++f;
    const WCHAR conv = *f ? *f++ : 0;
    // Only d, x and X are understood. Any other conversion ends the scan as a matching failure.
    if (conv != u'd' && conv != u'x' && conv != u'X') {
      result = stored;
      break;
    }
    while (!atEnd() && IsSpace(input[pos])) ++pos;
    if (atEnd()) {
      result = inputFailure();
      break;
    }
    // A width bounds the units taken for this value, counting the sign and any "0x" prefix. Width
    // 0 means no bound.
    const std::size_t limit = width ? width : SIZE_MAX;
    std::size_t used = 0;
    auto more = [&] { return used < limit && !atEnd(); };
    bool negative = false;
    if (more() && (input[pos] == u'+' || input[pos] == u'-')) {
      negative = input[pos] == u'-';
      ++pos;
      ++used;
    }
    const unsigned base = conv == u'd' ? 10 : 16;
    bool anyDigit = false;
    // For hex a leading 0 and an optional x are skipped as the prefix: "0xz" stores 0 and leaves
    // the input at 'z'.
    if (base == 16 && more() && input[pos] == u'0') {
      // A "0x" prefix: the 0 counts as a digit even when no hex digit follows the x.
      anyDigit = true;
      ++pos;
      ++used;
      if (more() && (input[pos] == u'x' || input[pos] == u'X')) {
        ++pos;
        ++used;
      }
    }
    std::uint64_t value = 0;
    bool overflow = false;
    // Digits accumulate in 64 bits with the same clamp at 0xFFFFFFFF as wcstoul. %d reads only
    // decimal digits, so "0x10" yields 0.
    while (more() && DigitValue(input[pos]) < static_cast<int>(base)) {
      value = value * base + static_cast<unsigned>(DigitValue(input[pos]));
      if (value > 0xFFFFFFFFull) {
        overflow = true;
        value = 0xFFFFFFFFull;
      }
      anyDigit = true;
      ++pos;
      ++used;
    }
    // Nothing numeric after the optional sign is a matching failure, not an input failure, so the
    // stored count is returned.
    if (!anyDigit) {
      result = stored;
      break;
    }
    ++conversions;
    // A suppressed value is parsed and counted as a conversion but takes no pointer from the
    // argument list.
    if (suppress) continue;
    if (conv == u'd') {
      // A number beyond 32 bits is held at the nearest end of int's range, so that range checks
      // treat it as the out-of-range number that it is.
      std::int64_t v = static_cast<std::int64_t>(value);
      if (negative) v = -v;
      // "5000000000" stores INT_MAX. For "-5000000000" the overflow check first sets INT_MAX, and
      // the next line replaces it with INT_MIN.
      if (overflow || v > INT_MAX) v = INT_MAX;
      if (negative && (overflow || v < INT_MIN)) v = INT_MIN;
      *va_arg(args, int*) = static_cast<int>(v);
    } else {
      const auto v = static_cast<unsigned>(value);
      *va_arg(args, unsigned*) = overflow ? 0xFFFFFFFFu : (negative ? 0u - v : v);
    }
    ++stored;
  }
  va_end(args);
  return result;
}

namespace vxplat {

void AppendFormatV(std::u16string& out, const WCHAR* format, va_list args) {
  struct Append {
    std::u16string& out;
    void Put(WCHAR c) { out.push_back(c); }
    void PutRun(const WCHAR* units, std::size_t count) { out.append(units, count); }
  } sink{out};
  FormatCore(sink, format, args);
}

int FormatVisibleValuesV(WCHAR* buf, std::size_t size, const WCHAR* format, va_list args) {
  return FormatBounded(buf, size, _TRUNCATE, format, args, true);
}

std::u16string FormatV(const WCHAR* format, va_list args) {
  std::u16string out;
  AppendFormatV(out, format, args);
  return out;
}

std::u16string Format(const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  std::u16string out = FormatV(format, args);
  va_end(args);
  return out;
}

std::string ToUtf8(std::u16string_view text) {
  std::string out;
  AppendUtf8(out, text);
  return out;
}

void AppendUtf8(std::string& out, std::u16string_view text) {
  // At most three bytes per unit (a pair of units makes four): size once, write through a pointer.
  const std::size_t start = out.size();
  // The buffer is sized for the worst case, three bytes per unit: an ASCII unit needs one, a pair
  // of units needs four (less than six), and a lone surrogate becomes the three bytes of U+FFFD.
  // It is then cut back to what was written.
  out.resize(start + 3 * text.size());
  char* p = out.data() + start;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint32_t cp = text[i];
    if (cp < 0x80) {
      *p++ = static_cast<char>(cp);
      continue;
    }
    if (IsHighSurrogate(cp) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      cp = Pair(cp, text[i + 1]);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    p = EncodeUtf8(p, cp);
  }
  out.resize(static_cast<std::size_t>(p - out.data()));
}

int AppendFormatUtf8V(std::string& out, const WCHAR* format, va_list args, bool lfAsCrLf) {
  // The sink works on its own block and appends to `out` only when the block drains and in Finish,
  // which must run last.
  Utf8Sink sink(out, lfAsCrLf);
  FormatCore(sink, format, args);
  return sink.Finish();
}

std::u16string FromUtf8(std::string_view text) {
  std::u16string out;
  // Each UTF-8 byte gives at most one UTF-16 unit, since four bytes give two, so the input size is
  // an upper bound.
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    std::uint32_t cp = 0xFFFD;
    // A lead byte not taken by any branch below yields U+FFFD and consumes just itself. A stray
    // continuation byte, C0 or C1, F5 and above, or a cut sequence each become one U+FFFD per
    // byte.
    std::size_t len = 1;
    auto cont = [&](std::size_t k) {
      return i + k < text.size() && (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    };
    auto bits = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(text[i + k]) & 0x3F); };
    if (b0 < 0x80) {
      cp = b0;
    } else if (b0 >= 0xC2 && b0 < 0xE0 && cont(1)) {
      cp = ((b0 & 0x1Fu) << 6) | bits(1);
      len = 2;
    } else if (b0 >= 0xE0 && b0 < 0xF0 && cont(1) && cont(2)) {
      cp = ((b0 & 0x0Fu) << 12) | (bits(1) << 6) | bits(2);
      len = 3;
      // An overlong or surrogate three-byte form consumes all three bytes but yields a single
      // U+FFFD.
      if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    } else if (b0 >= 0xF0 && b0 < 0xF5 && cont(1) && cont(2) && cont(3)) {
      cp = ((b0 & 0x07u) << 18) | (bits(1) << 12) | (bits(2) << 6) | bits(3);
      len = 4;
      // Four-byte forms below 0x10000 or above 0x10FFFF are likewise replaced whole.
      if (cp < 0x10000 || cp > 0x10FFFF) cp = 0xFFFD;
    }
    i += len;
    // Code points above the BMP are split back into a high and a low surrogate.
    if (cp >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

}  // namespace vxplat
