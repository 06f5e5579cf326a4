#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmora::cloud {

// The form texts are compared in: Latin letters lower-cased with pinyin tone marks dropped,
// and white space, hyphens, apostrophes and dots removed, so "Zu San Li", "zúsānlǐ" and "ST-36"
// meet "zusanli" and "st36". Chinese text passes unchanged.
std::string fold(std::string_view text);

// Whether the folded `needle` occurs in the text; an empty needle matches everything.
bool folded_contains(std::string_view text, std::string_view needle);

// What a free-text query is scored by: its Latin words (folded, two letters or more) and the
// overlapping pairs of characters of each run of Chinese (a lone character counts alone).
std::vector<std::string> search_terms(std::string_view query);

// The share of `terms` found in the folded text, from 0 to 1.
double term_coverage(const std::vector<std::string>& terms, std::string_view folded_text);

// Splits a list written as text at commas, enumeration commas and semicolons (ASCII and
// full-width), trimming the pieces and dropping empty ones.
std::vector<std::string> split_list(std::string_view text);

// The non-empty items joined by the separator.
std::string join(const std::vector<std::string>& items, std::string_view separator);

}  // namespace velmora::cloud
