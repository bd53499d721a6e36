// Small text helpers shared by every module.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

// %q: double quotes, backslash escapes, printable Unicode kept.
std::string quote(std::string_view s);

// ASCII white space: space, \t, \n, \v, \f and \r.
bool isSpace(char c);
// Unicode white space: U+0009 to U+000D, U+0020, U+0085, U+00A0, U+1680,
// U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F and U+3000.
bool isWhiteSpace(char32_t c);
// Without Unicode white space at both ends: for what people type or paste
// and what servers and tools answer.
std::string_view trimSpace(std::string_view s);
// Without ASCII white space at both ends: for formats whose grammar knows
// no other (HTTP headers, JSON, TOML, variables of the environment).
std::string_view trimAsciiSpace(std::string_view s);

std::string join(const std::vector<std::string>& parts, std::string_view sep);
bool startsWith(std::string_view s, std::string_view prefix);
bool endsWith(std::string_view s, std::string_view suffix);
std::string asciiLower(std::string_view s);
// Whether the texts are the same but for the letter case of ASCII letters.
bool equalFoldAscii(std::string_view a, std::string_view b);

// A decimal integer: an optional sign, then digits only; nothing when the
// text is not one or does not fit 64 bits.
std::optional<int64_t> parseDecimal(std::string_view s);

// Decodes one UTF-8 sequence at s[i]; returns the code point and sets `len`
// to its byte length, or returns -1 (with len 1) for an invalid byte.
char32_t decodeRune(std::string_view s, size_t i, size_t& len);
void appendUtf8(std::string& out, char32_t cp);
bool validUtf8(std::string_view s);
// Without the UTF-8 byte order mark that some editors write at the start of
// a file.
std::string_view withoutByteOrderMark(std::string_view s);
// Number of code points, an invalid byte counting as one.
size_t runeCount(std::string_view s);

}  // namespace quarn
