// Text helpers shared by the pages: data put into a page so that no browser can read it as
// markup or script.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace zv {

// Value as JSON text fit to stand inside <script type="application/json">: every '<', '>'
// and '&' written as a \u escape, so neither "</script>" nor a comment opener can occur.
// Bytes that are not UTF-8 become U+FFFD.
std::string JsonForScript(const nlohmann::json& Value);

// Page with its first Mark replaced by Value; Exception when the template lacks the mark.
std::string FillTemplate(std::string Page, const std::string& Mark, const std::string& Value);

// Bytes in base64 (RFC 4648, with padding).
std::string Base64(const std::string& Bytes);

}  // namespace zv
