// What the DOS programs need of a run-time library beyond the C library's mathematics: formatted
// printing, with no stdio behind it ("%d", "%u", "%s" and "%.*s", "%c" and "%%"; no flags or
// widths), and the C++ library's report of an index out of range, which is a fault here: the
// processor's invalid-opcode exception, which the start-up reports and ends the process with.
#include <cstdarg>
#include <cstddef>
#include <cstdio>

namespace {

// Appends one character where there is room, counting it either way.
struct Sink {
  char* out;
  std::size_t size;
  std::size_t length = 0;

  void put(char c) noexcept {
    if (length + 1 < size) {
      out[length] = c;
    }
    ++length;
  }
};

void put_decimal(Sink& sink, unsigned long magnitude) noexcept {
  char digits[12];
  int count = 0;
  do {
    digits[count++] = char('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  while (count > 0) {
    sink.put(digits[--count]);
  }
}

}  // namespace

extern "C" int vsnprintf(char* out, std::size_t size, const char* format,
                         std::va_list arguments) noexcept {
  Sink sink{out, size};
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') {
      sink.put(*p);
      continue;
    }
    switch (*++p) {
      case 'd': {
        const int value = va_arg(arguments, int);
        if (value < 0) {
          sink.put('-');
        }
        put_decimal(sink, value < 0 ? 0ul - static_cast<unsigned long>(value)
                                    : static_cast<unsigned long>(value));
        break;
      }
      case 'u':
        put_decimal(sink, va_arg(arguments, unsigned));
        break;
      case 's':
        for (const char* s = va_arg(arguments, const char*); *s != '\0'; ++s) {
          sink.put(*s);
        }
        break;
      case '.': {
        if (p[1] != '*' || p[2] != 's') {
          return -1;
        }
        p += 2;
        const int length = va_arg(arguments, int);
        const char* s = va_arg(arguments, const char*);
        for (int i = 0; i < length; ++i) {
          sink.put(s[i]);
        }
        break;
      }
      case 'c':
        sink.put(char(va_arg(arguments, int)));
        break;
      case '%':
        sink.put('%');
        break;
      default:  // not a conversion these programs use
        return -1;
    }
  }
  if (size > 0) {
    out[sink.length < size ? sink.length : size - 1] = '\0';
  }
  return int(sink.length);
}

extern "C" int snprintf(char* out, std::size_t size, const char* format, ...) noexcept {
  std::va_list arguments;
  va_start(arguments, format);
  const int length = vsnprintf(out, size, format, arguments);
  va_end(arguments);
  return length;
}

namespace std {

[[noreturn]] void __throw_out_of_range_fmt(const char*, ...) {
  __builtin_trap();
}

}  // namespace std

// The C library's sine and cosine (renamed in its copy that the programs link: see
// CMakeLists.txt) reduce their argument with steps that round to the x87's extended precision:
// they run with the control word's precision at 64 bits, the rest of the setting unchanged, and
// the setting is back before they return their binary64 result.
extern "C" double trivelox_libc_sin(double) noexcept;
extern "C" double trivelox_libc_cos(double) noexcept;

namespace {

template <double (*function)(double) noexcept>
double at_extended_precision(double x) noexcept {
  unsigned short setting;
  asm volatile("fnstcw %0" : "=m"(setting));
  const unsigned short extended = setting | 0x0300;
  asm volatile("fldcw %0" : : "m"(extended));
  volatile double result = function(x);
  asm volatile("fldcw %0" : : "m"(setting));
  return result;
}

}  // namespace

extern "C" double sin(double x) noexcept {
  return at_extended_precision<trivelox_libc_sin>(x);
}

extern "C" double cos(double x) noexcept {
  return at_extended_precision<trivelox_libc_cos>(x);
}
