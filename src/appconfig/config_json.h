// The JSON form of Config, as requests and releases of the API carry it:
// members in record order, empty ones left out where the record allows,
// sizes and durations as their canonical text.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

#include "appconfig/config.h"
#include "base/error.h"
#include "json/scanner.h"
#include "json/writer.h"

namespace quarn::appconfig {

void encodeJSON(json::Writer& w, const Config& cfg);
void encodeJSON(json::Writer& w, const Build& b);
void encodeJSON(json::Writer& w, const HTTP& h);
void encodeJSON(json::Writer& w, const Check& c);
void encodeJSON(json::Writer& w, const Mount& m);
void encodeJSON(json::Writer& w, const Scale& s);
void encodeJSON(json::Writer& w, const Deploy& d);
void encodeJSON(json::Writer& w, const Stop& s);
void encodeJSON(json::Writer& w, const Compat& c);

// Unknown members are ignored and no defaults are applied; sizes and
// durations are read with their notations.
Status decodeJSON(const nlohmann::json& obj, Config& cfg);
Status decodeJSON(const nlohmann::json& obj, Build& b);
Status decodeJSON(const nlohmann::json& obj, HTTP& h);
Status decodeJSON(const nlohmann::json& obj, Check& c);
Status decodeJSON(const nlohmann::json& obj, Mount& m);
Status decodeJSON(const nlohmann::json& obj, Scale& s);
Status decodeJSON(const nlohmann::json& obj, Deploy& d);
Status decodeJSON(const nlohmann::json& obj, Stop& s);
Status decodeJSON(const nlohmann::json& obj, Compat& c);

// The same, read in one pass (json/direct.h).
bool decodeDirect(json::Scanner& in, Config& cfg);
bool decodeDirect(json::Scanner& in, Build& b);
bool decodeDirect(json::Scanner& in, HTTP& h);
bool decodeDirect(json::Scanner& in, Check& c);
bool decodeDirect(json::Scanner& in, Mount& m);
bool decodeDirect(json::Scanner& in, Scale& s);
bool decodeDirect(json::Scanner& in, Deploy& d);
bool decodeDirect(json::Scanner& in, Stop& s);
bool decodeDirect(json::Scanner& in, Compat& c);

// Sizes and durations as members of the records above.
void writeValue(json::Writer& w, Size s);
void writeValue(json::Writer& w, Duration d);
Status readValue(const nlohmann::json& v, std::string_view key, Size& out);
Status readValue(const nlohmann::json& v, std::string_view key, Duration& out);
bool readDirect(json::Scanner& in, Size& out);
bool readDirect(json::Scanner& in, Duration& out);

}  // namespace quarn::appconfig
