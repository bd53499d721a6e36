/*
 * Converts text between byte strings and UTF-16 in two steps: one system call measures the result,
 * a second fills a string of that size. The public functions differ only in the code page they
 * hand to the shared helpers.
 */
#include <windows.h>

#include "sys/wide.h"

namespace quarn::sys {

namespace {

std::wstring toWide(UINT codePage, std::string_view bytes) {
  // The API treats a length of zero as an error, so empty text never reaches it.
  if (bytes.empty()) return {};
  int size = static_cast<int>(bytes.size());
  // An explicit length means no terminator is needed or counted.
  int n = MultiByteToWideChar(codePage, 0, bytes.data(), size, nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(codePage, 0, bytes.data(), size, out.data(), n);
  return out;
}

std::string fromWide(UINT codePage, std::wstring_view text) {
  if (text.empty()) return {};
  int size = static_cast<int>(text.size());
  int n = WideCharToMultiByte(codePage, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(codePage, 0, text.data(), size, out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace

std::wstring widen(std::string_view utf8) {
  return toWide(CP_UTF8, utf8);
}

std::string narrow(std::wstring_view utf16) {
  return fromWide(CP_UTF8, utf16);
}

std::wstring widenAnsi(std::string_view bytes) {
  return toWide(CP_ACP, bytes);
}

std::string narrowAnsi(std::wstring_view text) {
  return fromWide(CP_ACP, text);
}

}  // namespace quarn::sys
