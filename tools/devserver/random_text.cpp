/*
 * Draws the random parts of ids and token secrets, one character at a time from a fixed alphabet.
 */
#include "random_text.h"

#include <mutex>
#include <random>

namespace quarn::devserver {

namespace {

std::string randomFrom(std::string_view alphabet, size_t n) {
  // One device serves all threads, so the lock is held for the whole draw.
  static std::mutex mu;
  static std::random_device device;
  // Both bounds are inclusive; an empty alphabet would make the upper one wrap around.
  std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
  std::lock_guard lock(mu);
  std::string out;
  for (size_t i = 0; i < n; ++i)
    out += alphabet[pick(device)];
  return out;
}

}  // namespace

std::string randomHex(size_t n) {
  return randomFrom("0123456789abcdef", n);
}

std::string newTokenSecret(std::string_view kind) {
  return "quarn_" + std::string(kind) + "_" +
         randomFrom("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", 32);
}

}  // namespace quarn::devserver
