// The JSON form of Config, as the API carries it inside deployment requests
// and releases: members in record order, sizes and durations as their text.
// Reading applies no defaults.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "appconfig/config.h"
#include "json/codec.h"
#include "json/fields.h"

namespace quarn::appconfig {

void encodeJSON(json::Writer& w, const Size& size);
void encodeJSON(json::Writer& w, const Duration& duration);
Status readValue(const nlohmann::json& v, std::string_view key, Size& out);
Status readValue(const nlohmann::json& v, std::string_view key, Duration& out);

using json::field;
using json::Omit;

constexpr auto jsonFields(std::type_identity<Build>) {
  return std::tuple{field("dockerfile", &Build::dockerfile, Omit::Empty),
                    field("context", &Build::context, Omit::Empty),
                    field("args", &Build::args, Omit::Empty)};
}

constexpr auto jsonFields(std::type_identity<Check>) {
  return std::tuple{field("path", &Check::path), field("interval", &Check::interval),
                    field("timeout", &Check::timeout),
                    field("grace_period", &Check::gracePeriod)};
}

constexpr auto jsonFields(std::type_identity<HTTP>) {
  return std::tuple{field("port", &HTTP::port), field("force_https", &HTTP::forceHttps),
                    field("domains", &HTTP::domains, Omit::Empty),
                    field("check", &HTTP::check, Omit::Empty)};
}

constexpr auto jsonFields(std::type_identity<Mount>) {
  return std::tuple{field("source", &Mount::source), field("destination", &Mount::destination),
                    field("initial_size", &Mount::initialSize)};
}

constexpr auto jsonFields(std::type_identity<Scale>) {
  return std::tuple{field("count", &Scale::count), field("memory", &Scale::memory)};
}

constexpr auto jsonFields(std::type_identity<Deploy>) {
  return std::tuple{field("strategy", &Deploy::strategy),
                    field("wait_timeout", &Deploy::waitTimeout)};
}

constexpr auto jsonFields(std::type_identity<Stop>) {
  return std::tuple{field("signal", &Stop::signal), field("timeout", &Stop::timeout)};
}

constexpr auto jsonFields(std::type_identity<Compat>) {
  return std::tuple{field("fly", &Compat::fly)};
}

constexpr auto jsonFields(std::type_identity<Config>) {
  return std::tuple{field("app", &Config::app),
                    field("org", &Config::org, Omit::Empty),
                    field("build", &Config::build, Omit::Empty),
                    field("command", &Config::command, Omit::Empty),
                    field("env", &Config::env, Omit::Empty),
                    field("http", &Config::http, Omit::Empty),
                    field("mounts", &Config::mounts, Omit::Empty),
                    field("scale", &Config::scale),
                    field("deploy", &Config::deploy),
                    field("stop", &Config::stop),
                    field("compat", &Config::compat)};
}

template <json::Described T>
void encodeJSON(json::Writer& w, const T& record) {
  json::encodeFields(w, record);
}

template <json::Described T>
Status decodeJSON(const nlohmann::json& obj, T& record) {
  return json::decodeFields(obj, record);
}

}  // namespace quarn::appconfig
