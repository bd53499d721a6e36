// What a test process under wine and its native test server hub
// (tests/hub) tell each other, as JSON. Bodies and header values may be any
// bytes, so they travel as hexadecimal text.
#pragma once

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "e2e/test_server.h"

namespace quarn::testing::hub {

// Writes two lowercase digits a byte, high half first, so the result is twice as long as the
// input: a newline (10) becomes "0a", and an empty input gives an empty string.
inline std::string toHex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char c : bytes) {
    // Where char is signed, a byte such as 0xff would be negative, and shifting it would index
    // outside the digit table.
    auto b = static_cast<unsigned char>(c);
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// The inverse of toHex. It takes only what toHex writes, so "0A" throws for its capital just as
// "0g" does.
inline std::string fromHex(std::string_view hex) {
  auto value = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    throw std::invalid_argument("not hexadecimal");
  };
  // Checked ahead of the loop, which reads two digits a round and would otherwise run past the
  // last one.
  if (hex.size() % 2 != 0) throw std::invalid_argument("odd hexadecimal text");
  std::string out;
  out.reserve(hex.size() / 2);
  for (size_t i = 0; i < hex.size(); i += 2)
    out += static_cast<char>(value(hex[i]) * 16 + value(hex[i + 1]));
  return out;
}

// Headers go out as an array of [name, value] pairs, not as an object, so that their order and
// repeated names survive the trip.
inline nlohmann::json headersToJson(const HeaderList& headers) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& [name, value] : headers)
    out.push_back({toHex(name), toHex(value)});
  return out;
}

inline HeaderList headersFromJson(const nlohmann::json& in) {
  HeaderList out;
  for (const auto& pair : in)
    out.emplace_back(fromHex(pair.at(0).get<std::string>()),
                     fromHex(pair.at(1).get<std::string>()));
  return out;
}

// The kind travels as the number of its enumerator (WaitForGate is 1), so both ends must agree on
// the order of StreamStep::Kind.
inline nlohmann::json stepsToJson(const std::vector<StreamStep>& steps) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& step : steps)
    out.push_back({{"kind", static_cast<int>(step.kind)}, {"text", toHex(step.text)}});
  return out;
}

inline std::vector<StreamStep> stepsFromJson(const nlohmann::json& in) {
  std::vector<StreamStep> out;
  for (const auto& step : in) {
    out.push_back({static_cast<StreamStep::Kind>(step.at("kind").get<int>()),
                   fromHex(step.at("text").get<std::string>())});
  }
  return out;
}

// Method and port go as they are; path, query, target and body go through toHex because JSON
// strings must be valid UTF-8.
inline nlohmann::json requestToJson(const RecordedRequest& r) {
  return {{"method", r.method},
          {"path", toHex(r.path)},
          {"query", toHex(r.query)},
          {"target", toHex(r.target)},
          {"headers", headersToJson(r.headers)},
          {"body", toHex(r.body)},
          {"remote_port", r.remotePort}};
}

// Reads the same keys that requestToJson writes. A missing key or a value of the wrong type
// throws, so no half-filled request comes back.
inline RecordedRequest requestFromJson(const nlohmann::json& in) {
  RecordedRequest r;
  r.method = in.at("method").get<std::string>();
  r.path = fromHex(in.at("path").get<std::string>());
  r.query = fromHex(in.at("query").get<std::string>());
  r.target = fromHex(in.at("target").get<std::string>());
  r.headers = headersFromJson(in.at("headers"));
  r.body = fromHex(in.at("body").get<std::string>());
  r.remotePort = in.at("remote_port").get<int>();
  return r;
}

}  // namespace quarn::testing::hub
