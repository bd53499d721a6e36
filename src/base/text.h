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

// White space is ASCII space, \t, \n, \v, \f and \r.
bool isSpace(char c);
std::string_view trimSpace(std::string_view s);

std::string join(const std::vector<std::string>& parts, std::string_view sep);
bool startsWith(std::string_view s, std::string_view prefix);
bool endsWith(std::string_view s, std::string_view suffix);
std::string asciiLower(std::string_view s);

// A decimal integer: an optional sign, then digits only; nothing when the
// text is not one or does not fit 64 bits.
std::optional<int64_t> parseDecimal(std::string_view s);

// Decodes one UTF-8 sequence at s[i]; returns the code point and sets `len`
// to its byte length, or returns -1 (with len 1) for an invalid byte.
char32_t decodeRune(std::string_view s, size_t i, size_t& len);
void appendUtf8(std::string& out, char32_t cp);
bool validUtf8(std::string_view s);
// Number of code points, an invalid byte counting as one.
size_t runeCount(std::string_view s);

}  // namespace quarn
